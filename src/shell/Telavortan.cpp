#include "Telavortan.h"
#include "ui_Telavortan.h"

#include "Dialogs.h"
#include "ErrorReport.h"
#include "GridDelegate.h"
#include "Settings.h"
#include "WholeNumber.h"
#include "monitor/MonitorTick.h"
#include "monitor/Statements.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QProxyStyle>
#include <QScreen>
#include <QTime>

namespace {

constexpr int defaultPort = 3306;
constexpr int defaultInterval = 10000;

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
QFont TForm_telavortan::windowFont()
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

TForm_telavortan::TForm_telavortan(const QString& settingsDir, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm_telavortan>()), m_settingsPath(settingsFilePath(settingsDir)),
      qparametro(erp, QStringLiteral("qparametro"), QString::fromUtf8(Statements::workingDateQuery)),
      qaux1(erp, QStringLiteral("qaux1"), QString::fromUtf8(Statements::tableListQuery)), PROCESSOR(erp),
      DataSource1(qaux1)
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

    defineMonitorFields(qparametro, qaux1);
    qaux1.setBeforeOpen([this] { qaux1BeforeOpen(); });

    Timer1.setParent(this);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setTimerType(Qt::PreciseTimer);
    connect(&Timer1, &QTimer::timeout, this, &TForm_telavortan::Timer1Timer);
    connect(ui->Button1, &QPushButton::clicked, this, [this] { runGuarded([this] { Button1Click(); }); });
    connect(ui->Button2, &QPushButton::clicked, this, [this] { runGuarded([this] { Button2Click(); }); });

    ui->host->setFocus();
    runGuarded([this] { FormCreate(); });
}

TForm_telavortan::~TForm_telavortan()
{
    Timer1.stop();
    erp.disconnect();
}

void TForm_telavortan::setupGrid()
{
    QTableView* grid = ui->DBGrid1;
    grid->setModel(&DataSource1);
    grid->setItemDelegate(new GridDelegate(grid));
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

    // A row shows as selected only while the grid has the keyboard focus: the delegate paints its text so, and
    // the row's highlight, which the view paints before the delegate, is transparent without the focus.
    const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
    const auto showSelection = [grid, highlight](bool shown) {
        QPalette palette = grid->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::Highlight, shown ? highlight : QColor(Qt::transparent));
        grid->setPalette(palette);
    };
    showSelection(false);
    connect(qApp, &QApplication::focusChanged, grid, [grid, showSelection](QWidget* old, QWidget* now) {
        if (old == grid || now == grid)
            showSelection(now == grid);
    });
    setGridColor(white);

    connect(&DataSource1, &TableListModel::controlsEnabledChanged, grid, &QWidget::setEnabled);
}

void TForm_telavortan::FormCreate()
{
    const Settings settings = loadSettings(m_settingsPath);
    ui->base->setText(settings.database);
    ui->host->setText(settings.host);
    ui->usuario->setText(settings.login);
    ui->senha->setText(settings.password);
    ui->port->setText(settings.port);
    ui->tempo->setText(settings.timer);
}

void TForm_telavortan::FormShow()
{
    // An empty Host leaves the connection with its built-in settings, untested.
    if (!ui->host->text().isEmpty()) {
        const bool connectFailed = catchFailure([this] {
                                       erp.disconnect();
                                       erp.setHostName(ui->host->text());
                                       erp.setPort(toWholeNumber(ui->port->text(), defaultPort));
                                       erp.setUser(ui->usuario->text());
                                       erp.setPassword(ui->senha->text());
                                       erp.setDatabase(ui->base->text());
                                       erp.connect();
                                   }).has_value();
        // Whatever happened, the test leaves the connection closed; the first tick connects again.
        const bool disconnectFailed = catchFailure([this] { erp.disconnect(); }).has_value();
        const bool failed = connectFailed || disconnectFailed;
        if (failed)
            Dialogs::showMessage(connectionTestFailed);
    }
    m_interval = toWholeNumber(ui->tempo->text(), defaultInterval);
    setTimerEnabled(true);
    setWindowTitle(captionActive);
}

bool TForm_telavortan::FormClose()
{
    Settings settings;
    settings.database = ui->base->text();
    settings.host = ui->host->text();
    settings.login = ui->usuario->text();
    settings.password = ui->senha->text();
    settings.port = ui->port->text();
    settings.timer = ui->tempo->text();
    return runGuarded([&] { saveSettings(m_settingsPath, settings); });
}

void TForm_telavortan::Button1Click()
{
    close();
}

void TForm_telavortan::Button2Click()
{
    setTimerEnabled(!m_timerEnabled);
    qaux1.close();
    setWindowTitle(m_timerEnabled ? captionActive : captionStopped);
    ui->Button2->setText(m_timerEnabled ? QStringLiteral("PARAR") : QStringLiteral("ATIVAR"));
}

void TForm_telavortan::Timer1Timer()
{
    // A tick that falls due while another one runs (the window lets events run at its end) is skipped: ticks
    // never nest or pile up behind a slow server.
    if (m_tickRunning)
        return;
    m_tickRunning = true;
    const std::optional<QString> failure = catchFailure([this] {
        if (runMonitorTick({qparametro, qaux1, PROCESSOR, DataSource1})) {
            ui->Label7->setText(checkedPrefix + clockText(QTime::currentTime()));
            setGridColor(m_gridColor == white ? lightBlue : white);
            // The walk ends on the last row, so the grid shows the end of the list.
            ui->DBGrid1->scrollToBottom();
        }
        QCoreApplication::processEvents();
    });
    m_tickRunning = false;
    if (failure)
        reportTickFailure(*failure);
}

void TForm_telavortan::qaux1BeforeOpen()
{
    bindWorkingDate(qparametro, qaux1);
}

void TForm_telavortan::reportTickFailure(const QString& message)
{
    // One report at a time: while it is open the timer goes on, a tick that succeeds is applied and a tick that
    // fails adds nothing. The report opens after the tick's timer event has returned, since Qt does not deliver
    // that timer again while its event is still being handled.
    if (m_reportPending)
        return;
    m_reportPending = true;
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            Dialogs::showErrorReport(message);
            m_reportPending = false;
        },
        Qt::QueuedConnection);
}

void TForm_telavortan::setTimerEnabled(bool enabled)
{
    m_timerEnabled = enabled;
    // QTimer fires continuously at 0; here an interval of 0 or below means the timer never fires.
    if (enabled && m_interval > 0)
        Timer1.start(m_interval);
    else
        Timer1.stop();
}

void TForm_telavortan::setGridColor(int color)
{
    m_gridColor = color;
    // Through the palette: a style sheet would re-polish the grid and all its parts on every tick.
    QPalette palette = ui->DBGrid1->viewport()->palette();
    palette.setColor(QPalette::Base, colorOf(color));
    ui->DBGrid1->viewport()->setPalette(palette);
}

void TForm_telavortan::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    runGuarded([this] { FormShow(); });
}

void TForm_telavortan::closeEvent(QCloseEvent* event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}
