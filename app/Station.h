#pragma once

#include "common/Dialogs.h"
#include "link/D2xx.h"

#include <QList>
#include <QString>

#include <memory>

class QWidget;

namespace kv512 {

class TFMain;

// The station's ten windows: the main window, which holds the other nine and
// makes each the first time it is needed, and destroys them before itself.
// The main window is shown by the caller; the nine secondary windows start
// hidden and stay on top of it.
class Station
{
public:
    static constexpr const char *ApplicationTitle = "Kalvitor KV512";

    // `driver` reaches the indexer; none means the Linux serial driver.
    explicit Station(Dialogs &dialogs, std::unique_ptr<d2xx::D2xx> driver = nullptr);
    ~Station();

    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    // Application title, version and icon, Polish standard buttons, SIGXFSZ ignored (a save past
    // a file-size limit fails instead of killing the station); call once after
    // QApplication.
    static void prepareApplication();

    TFMain &main() const { return *FMain; }
    // All ten windows in the station's order, main window first (those not
    // made yet are made now).
    QList<QWidget *> windows() const;
    // The main window and the other windows made so far, in that order.
    QList<QWidget *> windowsMade() const;
    // A window by its object name, made now if need be.
    QWidget *window(const QString &objectName) const;

private:
    std::unique_ptr<TFMain> FMain;
};

} // namespace kv512
