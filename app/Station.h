#pragma once

#include "app/LazyWindow.h"
#include "common/Dialogs.h"
#include "link/D2xx.h"

#include <QList>
#include <QString>

#include <memory>

class QWidget;

namespace kv512 {

class TFMain;
class TFSterowanie;
class TFWyjscia;
class TFPodgladSilniki;
class TFPodgladWejscia;
class TFParametrLiczbowy;
class TFInfo;
class TFKompilacja;
class TFLog;
class TFPass;

// The station's ten windows, created once in a fixed order and destroyed only
// when the station ends; the command parameter dialog is made on first use.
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
    // All ten windows in creation order (those made on first use are made).
    QList<QWidget *> windows() const;
    QWidget *window(const QString &objectName) const;

    // Members in creation order (destroyed in reverse).
    std::unique_ptr<TFMain> FMain;
    std::unique_ptr<TFSterowanie> FSterowanie;
    std::unique_ptr<TFWyjscia> FWyjscia;
    std::unique_ptr<TFPodgladSilniki> FPodgladSilniki;
    std::unique_ptr<TFPodgladWejscia> FPodgladWejscia;
    // The largest window, made the first time a command or the motor data
    // opens it (or anything else needs it).
    mutable LazyWindow<TFParametrLiczbowy> FParametrLiczbowy;
    std::unique_ptr<TFInfo> FInfo;
    std::unique_ptr<TFKompilacja> FKompilacja;
    std::unique_ptr<TFLog> FLog;
    std::unique_ptr<TFPass> FPass;

private:
    // The windows made with the station, main window first.
    QList<QWidget *> madeAtStart() const;
};

} // namespace kv512
