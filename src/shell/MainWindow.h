#pragma once

#include "TableListModel.h"
#include "monitor/MonitorCycle.h"
#include "settings/LinkSettings.h"
#include "settings/Settings.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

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
    // settingsDir holds ERP.INI: the executable's directory in the program, a scratch directory in tests. The
    // link waits for the server as long as timeouts say.
    explicit MainWindow(const QString& settingsDir, const LinkTimeouts& timeouts = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window's font, also the application's: styled widgets take theirs from the application.
    static QFont windowFont();

    // One monitoring tick, as the timer runs it: the grid shows the tables read, the status line the time of the
    // check, and the grid's colour flips. A tick asked for while one runs (from the events it lets run) is skipped.
    void tick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setupGrid();
    void fillFields();
    // The values the window would save: its six fields, and the keys without a field as they were read.
    SettingsValues fields() const;
    void startMonitoring();
    bool saveOnClose();
    void startStopClicked();
    void setTimerEnabled(bool enabled);
    void setGridColor(int color);
    void reportLater(const QString& message);

    void showTables(const QList<TableRow>& rows) override;

    std::unique_ptr<Ui::MainWindow> ui;
    QString m_settingsPath;
    // The file's values as the window read them; the keys it shows no field for apply, and stay, as read.
    SettingsValues m_read;
    LinkTimeouts m_timeouts;
    // Why the settings make no link the checks can use: each check reports it, so the user sees what to mend.
    std::optional<QString> m_settingsFault;
    // Why ERP.INI, which is there, could not be read. The defaults in the fields are then no settings of anyone's:
    // the checks do not use them and the close does not write them over the file.
    std::optional<QString> m_unreadable;

    MonitorCycle m_cycle;
    TableListModel m_tableModel;
    QTimer m_timer;

    bool m_timerEnabled = false;
    int m_interval = 0;
    int m_gridColor = 0;
    bool m_shown = false;
    bool m_ticking = false;
    bool m_reportPending = false;
};
