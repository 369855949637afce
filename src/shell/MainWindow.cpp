#include "MainWindow.h"
#include "ui_Telavortan.h"

#include "Dialogs.h"
#include "monitor/Failure.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTime>

#include <memory>
#include <utility>

namespace {

const QString caption = QStringLiteral("       : : Vortan : :");
const QString captionActive = caption + QStringLiteral("  --> SISTEMA ATIVO");
const QString captionStopped = caption + QStringLiteral("  --> SISTEMA PARADO");
const QString connectionTestFailed = QStringLiteral("Favor configurar os dados para conexão...");
const QString checkedPrefix = QStringLiteral("MESAS ATUALIZADAS! Ultima verificação: ");

// The file as the user can look it up: an installed window's ERP.INI is a link to the file an administrator keeps.
QString unreadableSettingsText(const QString& path, const QString& reason)
{
    const QFileInfo info(path);
    const QString file = info.isSymLink()
                             ? QStringLiteral("%1 (link para %2)").arg(info.absoluteFilePath(), info.symLinkTarget())
                             : info.absoluteFilePath();
    return QStringLiteral("Não foi possível ler as configurações de %1: %2. Sem elas, o Vortan não verifica as mesas "
                          "e não grava os campos ao fechar.")
        .arg(file, reason);
}

// The field of the form that shows a key, by the object name the table of the keys gives it.
QLineEdit* fieldOf(const QWidget& window, const SettingsKey& key)
{
    auto* field = window.findChild<QLineEdit*>(QLatin1String(key.windowField));
    if (field == nullptr)
        qFatal("the window's form has no field %s for %s", key.windowField, key.name);
    return field;
}

constexpr int white = 0xFFFFFF;
constexpr int lightBlue = 0xFFE4CA;
constexpr int panelColor = 0x804000;

// Colour values are written 0xBBGGRR.
QColor colorOf(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The separator the workstation's locale puts between hours and minutes.
QChar timeSeparator()
{
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    const qsizetype hours = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    for (qsizetype i = hours + 1; hours >= 0 && i < format.size(); ++i) {
        if (format[i] != QLatin1Char('h') && format[i] != QLatin1Char('H'))
            return format[i].isLetterOrNumber() ? QLatin1Char(':') : format[i];
    }
    return QLatin1Char(':');
}

QString clockText(const QTime& time)
{
    const QChar separator = timeSeparator();
    const auto twoDigits = [](int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); };
    return twoDigits(time.hour()) + separator + twoDigits(time.minute()) + separator + twoDigits(time.second());
}

class PasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '#';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// "MS Sans Serif" 8 pt where it exists; elsewhere a narrow font keeps the captions within the fixed layout.
// (fontconfig answers any family name with its default font, so the choice is made here.)
QFont MainWindow::windowFont()
{
    const QStringList installed = QFontDatabase::families();
    for (const char* family : {"MS Sans Serif", "Liberation Sans", "Arial"}) {
        if (installed.contains(QLatin1String(family), Qt::CaseInsensitive))
            return QFont(QString::fromLatin1(family), 8);
    }
    QFont narrow(QStringLiteral("DejaVu Sans"), 8);
    narrow.setStretch(QFont::Condensed);
    return narrow;
}

MainWindow::MainWindow(const QString& settingsDir, const LinkTimeouts& timeouts, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::MainWindow>()), m_settingsPath(settingsFilePath(settingsDir)),
      m_timeouts(timeouts)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form_telavortan"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(caption);
    setFont(windowFont());
    resize(609, 528);
    // Centred on the whole desktop, all monitors together.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->virtualGeometry().center() - rect().center());

    // One "#" per typed character, whatever the style draws by default.
    auto* passwordStyle = new PasswordStyle;
    passwordStyle->setParent(ui->senha);
    ui->senha->setStyle(passwordStyle);
    ui->Label7->setFixedSize(399, 13);
    ui->Panel1->setStyleSheet(
        QStringLiteral("QFrame#Panel1 { background-color: %1; }").arg(colorOf(panelColor).name()));
    setupGrid();

    m_timer.setParent(this);
    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MainWindow::tick);
    connect(ui->Button1, &QPushButton::clicked, this, [this] { runGuarded([this] { close(); }); });
    connect(ui->Button2, &QPushButton::clicked, this, [this] { runGuarded([this] { startStopClicked(); }); });

    ui->host->setFocus();
    runGuarded([this] { fillFields(); });
}

MainWindow::~MainWindow()
{
    m_timer.stop();
    m_cycle.disconnect();
}

void MainWindow::setupGrid()
{
    QTableView* grid = ui->DBGrid1;
    grid->setModel(&m_tableModel);
    QFont bold = font();
    bold.setBold(true);
    grid->setFont(bold);
    grid->horizontalHeader()->setFont(bold);
    grid->horizontalHeader()->setSectionsMovable(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    for (int column = 0; column < TableListModel::ColumnCount; ++column)
        grid->setColumnWidth(column, TableListModel::columnWidth(static_cast<TableListModel::Column>(column)));

    // A row shows as selected only while the grid has the keyboard focus. This is the one place that decides
    // it: without the focus the selection's colours are those of any other row, for the row's highlight and for
    // its text alike.
    const QPalette shownPalette = grid->palette();
    const auto showSelection = [grid, shownPalette](bool shown) {
        QPalette palette = grid->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Highlight,
                             shown ? shownPalette.color(group, QPalette::Highlight) : QColor(Qt::transparent));
            palette.setColor(group, QPalette::HighlightedText,
                             shownPalette.color(group, shown ? QPalette::HighlightedText : QPalette::Text));
        }
        grid->setPalette(palette);
    };
    showSelection(false);
    connect(qApp, &QApplication::focusChanged, grid, [grid, showSelection](QWidget* old, QWidget* now) {
        if (old == grid || now == grid)
            showSelection(now == grid);
    });
    setGridColor(white);
}

void MainWindow::fillFields()
{
    const SettingsRead read = readSettingsFile(m_settingsPath);
    m_read = read.values;
    // A file nobody wrote yet leaves the defaults; one that is there holds someone's settings.
    if (!read.readError.isEmpty() && !read.missing)
        m_unreadable = unreadableSettingsText(m_settingsPath, read.readError);
    for (const SettingsKey& key : settingsKeyTable) {
        if (key.windowField != nullptr)
            fieldOf(*this, key)->setText(m_read.*key.value);
    }
}

SettingsValues MainWindow::fields() const
{
    SettingsValues settings = m_read;
    for (const SettingsKey& key : settingsKeyTable) {
        if (key.windowField != nullptr)
            settings.*key.value = fieldOf(*this, key)->text();
    }
    return settings;
}

void MainWindow::startMonitoring()
{
    const SettingsValues settings = fields();
    if (m_unreadable) {
        m_settingsFault = m_unreadable;
        Dialogs::showErrorReport(*m_unreadable);
    } else {
        m_settingsFault = catchFailure([&] { m_cycle.apply(linkSettingsOf(settings, m_settingsPath, m_timeouts)); });
        // Without a host the ticks go to the built-in connection, untested. The test's own message is not shown:
        // the user is asked to check the fields.
        if (!settings.host.isEmpty() && (m_settingsFault || catchFailure([this] { m_cycle.test(); })))
            Dialogs::showMessage(connectionTestFailed);
    }
    m_interval = monitorInterval(settings);
    setTimerEnabled(true);
    setWindowTitle(captionActive);
}

bool MainWindow::saveOnClose()
{
    if (m_unreadable)
        return true;
    const std::optional<QString> failure = catchFailure([this] { saveSettings(m_settingsPath, fields()); });
    if (!failure)
        return true;
    // A close clicked while a tick lets events run is handled inside that tick: its report must not hold the
    // tick, and with it the monitoring, until someone closes it.
    if (m_ticking)
        reportLater(*failure);
    else
        Dialogs::showErrorReport(*failure);
    return false;
}

void MainWindow::startStopClicked()
{
    setTimerEnabled(!m_timerEnabled);
    m_tableModel.setRows({});
    setWindowTitle(m_timerEnabled ? captionActive : captionStopped);
    ui->Button2->setText(m_timerEnabled ? QStringLiteral("PARAR") : QStringLiteral("ATIVAR"));
}

void MainWindow::tick()
{
    // The events this tick lets run at its end may bring the timer's next one: it is skipped, not nested.
    if (m_ticking)
        return;
    const QScopedValueRollback ticking(m_ticking, true);

    QTableView* grid = ui->DBGrid1;
    // The grid takes no input while the tick runs. Disabling the grid that has the focus would hand the focus on
    // to the next control, "Fechar", and a key typed after the tick would then close the program: the window takes
    // the focus instead, and keys do nothing until the user clicks or tabs somewhere.
    if (grid->hasFocus())
        setFocus(Qt::OtherFocusReason);
    grid->setEnabled(false);
    TickResult result;
    const std::optional<QString> failure =
        m_settingsFault ? m_settingsFault : catchFailure([&] { result = m_cycle.tick(*this); });
    grid->setEnabled(true);
    if (failure) {
        reportLater(*failure);
        return;
    }
    if (result.outcome == TickResult::Outcome::Checked) {
        ui->Label7->setText(checkedPrefix + clockText(QTime::currentTime()));
        setGridColor(m_gridColor == white ? lightBlue : white);
        // The walk ends on the last row, so the grid shows the end of the list.
        grid->scrollToBottom();
    }
    // The tick has held the event loop for as long as the server took: the window repaints, and clicks and keys
    // that came meanwhile are handled, before the next tick can hold it again. A timer event or a click on
    // "Fechar" among them runs here, inside this tick, which is why a tick can be asked for while one runs.
    QCoreApplication::processEvents();
}

void MainWindow::showTables(const QList<TableRow>& rows)
{
    m_tableModel.setRows(rows);
}

void MainWindow::reportLater(const QString& message)
{
    // One report at a time: while it is open the timer goes on, a tick that succeeds is applied and a tick that
    // fails adds nothing. The report opens after the tick's timer event has returned, since Qt does not deliver
    // that timer again while its event is still being handled. A failed tick has often outlasted its interval, and
    // some platforms deliver the overdue timer before a queued call: the timer waits until the report is on the
    // screen with its text drawn, so that no check can hold the window before the user can read why the last one
    // failed. It then starts a full interval later; a report closed before it was ever drawn starts it too.
    if (m_reportPending)
        return;
    m_reportPending = true;
    m_timer.stop();
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            const auto resume = [this, resumed = std::make_shared<bool>(false)] {
                if (!std::exchange(*resumed, true))
                    setTimerEnabled(m_timerEnabled);
            };
            Dialogs::showErrorReport(message, resume);
            resume();
            m_reportPending = false;
        },
        Qt::QueuedConnection);
}

void MainWindow::setTimerEnabled(bool enabled)
{
    m_timerEnabled = enabled;
    // QTimer fires continuously at 0; here an interval of 0 or below means the timer never fires.
    if (enabled && m_interval > 0)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

void MainWindow::setGridColor(int color)
{
    m_gridColor = color;
    // Through the palette: a style sheet would re-polish the grid and all its parts on every tick.
    QPalette palette = ui->DBGrid1->viewport()->palette();
    palette.setColor(QPalette::Base, colorOf(color));
    ui->DBGrid1->viewport()->setPalette(palette);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    runGuarded([this] { startMonitoring(); });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (saveOnClose())
        event->accept();
    else
        event->ignore();
}
