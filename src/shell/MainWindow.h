#pragma once

#include "TableListModel.h"
#include "monitor/MonitorCycle.h"
#include "monitor/TickView.h"
#include "settings/Settings.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class MainWindow;
}

// The main window. It owns every other object of the program and wires the window's events to them: the six
// settings fields, the grid, the timer that drives the monitoring ticks and the monitoring cycle. Each handler
// runs guarded: a failure that escapes it is shown as the standard error report and the program goes on.
class MainWindow : public QWidget, private TickView
{
    Q_OBJECT

public:
    // settingsDir holds ERP.INI: the executable's directory in the program, a scratch directory in tests.
    explicit MainWindow(const QString& settingsDir, QWidget* parent = nullptr);
    ~MainWindow() override;

    static inline const QString caption = QStringLiteral("       : : Vortan : :");
    static inline const QString captionActive = caption + QStringLiteral("  --> SISTEMA ATIVO");
    static inline const QString captionStopped = caption + QStringLiteral("  --> SISTEMA PARADO");
    static inline const QString connectionTestFailed = QStringLiteral("Favor configurar os dados para conexão...");
    static inline const QString checkedPrefix = QStringLiteral("MESAS ATUALIZADAS! Ultima verificação: ");

    // The window's font, also the application's: styled widgets take theirs from the application.
    static QFont windowFont();

    static constexpr int white = 0xFFFFFF;
    static constexpr int lightBlue = 0xFFE4CA;
    static constexpr int panelColor = 0x804000;

    // The one seam for tests: the cycle's link, to read its settings and state or to shorten its time-outs.
    Connection& connection() { return m_cycle.connection(); }

    // The event handlers; the window's events call them, and so may tests. fillFields() reads ERP.INI into the
    // fields when the window is made; startMonitoring() applies and tests them and starts the timer when it is
    // first shown; saveOnClose() writes them back and tells whether the window may close; tick() is the timer's.
    void fillFields();
    void startMonitoring();
    bool saveOnClose();
    void closeClicked();
    void startStopClicked();
    void tick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setupGrid();
    Settings fields() const;
    void setTimerEnabled(bool enabled);
    void setGridColor(int color);
    void reportLater(const QString& message);

    void suspendRefresh() override;
    void resumeRefresh() override;
    void ticked(const TickResult& result) override;

    std::unique_ptr<Ui::MainWindow> ui;
    QString m_settingsPath;
    // The keys without a field apply as they were read at the start.
    TlsKeys m_tlsKeys;

    MonitorCycle m_cycle;
    TableListModel m_tableModel;
    QTimer m_timer;

    bool m_timerEnabled = false;
    int m_interval = 0;
    int m_gridColor = white;
    bool m_shown = false;
    bool m_reportPending = false;
};
