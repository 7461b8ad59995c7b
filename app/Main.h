#pragma once

#include "app/LazyWindow.h"
#include "common/Dialogs.h"
#include "common/ShellModel.h"
#include "link/D2xx.h"
#include "program/EditState.h"
#include "program/Listing.h"
#include "program/ListingTracker.h"
#include "program/MotorConfig.h"
#include "program/ProgramBuffer.h"
#include "transfer/KompilacjaModel.h"

#include <QString>
#include <QWidget>

#include "ui_Main.h"

#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QFrame;

namespace kv512 {

class HoverHelp;
class MainControl;
class MainEditing;
class MainFirmware;
class MainFiles;
class MainLink;
class MainPreview;
class MainTransfer;
class TFSterowanie;
class TFWyjscia;
class TFPodgladSilniki;
class TFPodgladWejscia;
class TFParametrLiczbowy;
class TFInfo;
class TFKompilacja;
class TFLog;
class TFPass;

// The main window: listing, command buttons, file/link/program/view
// toolbar, direct-control buttons, lamps, status and hover-help lines.
// It owns the long-lived state of the station.
class TFMain : public QWidget, public Ui::TFMain
{
    Q_OBJECT

public:
    static constexpr int Width = 1149;
    static constexpr int Height = 732;

    // `driver` reaches the indexer; none means the Linux serial driver
    // (USB serial ports and announced virtual devices).
    explicit TFMain(Dialogs &dialogs, std::unique_ptr<d2xx::D2xx> driver = nullptr, QWidget *parent = nullptr);
    ~TFMain() override;

    // Called by the station once the main window exists: wires the
    // components that act on the other windows (each as it is made).
    void windowsCreated();
    // Called by the station before the station ends: releases the
    // components that act on the other windows, then those windows.
    void windowsClosing();

    // ---- long-lived state -------------------------------------------------
    ProgramBuffer buffer;
    MotorConfigs motorConfig{};
    EditState edit;
    QString startDirectory;
    Dialogs &dialogs;
    // What the transfer window shows: the compiler, the EEPROM transfer and
    // the firmware update report here from the start; the window is made
    // when it is first shown.
    KompilacjaModel transferModel;

    // ---- the other windows ---------------------------------------------------
    // The station's nine other windows, its one list of them, in the
    // station's order. Each is made the first time something needs it (its
    // button, a reply that shows it, the transfer that reports in it): using
    // one makes it, made() tells whether it exists, whenMade() wires it when
    // it is made. They are borderless, stay on top and start hidden; one made
    // while the windows are locked comes up locked.
    LazyWindow<TFSterowanie> FSterowanie;
    LazyWindow<TFWyjscia> FWyjscia;
    LazyWindow<TFPodgladSilniki> FPodgladSilniki;
    LazyWindow<TFPodgladWejscia> FPodgladWejscia;
    LazyWindow<TFParametrLiczbowy> FParametrLiczbowy;
    LazyWindow<TFInfo> FInfo;
    LazyWindow<TFKompilacja> FKompilacja;
    LazyWindow<TFLog> FLog;
    LazyWindow<TFPass> FPass;

    // The nine in order, made now where they were not yet.
    QList<QWidget *> otherWindows();
    // Those of the nine made so far, in order.
    QList<QWidget *> otherWindowsMade() const;
    // One of the nine by its object name, made now if need be; null for any
    // other name.
    QWidget *otherWindow(const QString &objectName);

    // ---- shell -----------------------------------------------------------
    // The status lines, the lamps (with usbLampOn, programLampOn and
    // ioLampState), the running-program button visibility and the window
    // locks. Components report to it; this window only renders it.
    ShellModel shell;

    void ShowHoverHelp(const QString &first, const QString &second);

    // Lamp pictures: "ID_led_play" / "ID_led_stop". The picture shown is
    // readable as the lamp's dynamic property "picture".
    static void setLampPicture(QLabel *lamp, const QString &picture);
    bool usbLampOn() const { return shell.lamp(ShellModel::Lamp::Usb); }
    bool programLampOn() const { return shell.lamp(ShellModel::Lamp::Program); }

    // Rebuilds the listing, the command counter and the fill gauge; the
    // caret goes to line edit.selectedLine - 1.
    void PrintProgram();
    // The same picture after an edit, writing only the listing lines that
    // changed; the caret goes to `caretLine` (0-based).
    void UpdateProgram(int caretLine);
    // The motor labels i1..i3 from motorConfig.
    void PrintMotorLabels();
    ListingLayout listingLayout() const;
    // The 0-based line the caret of ProgramView is on.
    int caretLine() const;

    // The 40 buttons hidden while the indexer runs its program, in order.
    QList<QPushButton *> controlButtons() const;
    // The eight windows locked during a transfer, in order (those that exist).
    QList<QWidget *> lockedWindows() const;

    // ---- exit -------------------------------------------------------------
    // CloseButton: the questions, then the shutdown steps; emits quitRequested.
    void CloseButtonClick();
    // Saves the program as SaveButton does before the station ends; false
    // when it was not saved (the station then stays open).
    virtual bool saveForExit();
    void HelpButtonClick();
    void MinimalizeButtonClick();
    QString helpFilePath() const;

    // ---- controls ---------------------------------------------------------
    // Every control of Main.ui is a member named after its object name
    // (Image1, FormCaption, ProgramView, NewButton, Warning2, ...), among
    // them the pop-up menu Popup of ProgramView with Usu1, Wstawzdarzenie1
    // (its insert actions carry their pendingCommand in data()) and
    // Edytujzdarzenie1.
    bool isPopupAttached() const { return m_popupAttached; }

    HoverHelp *hoverHelp() const { return m_hover; }

    // ---- components -------------------------------------------------------
    // Each component's wiring lives in its own file (app/MainX.h/.cpp): it
    // owns the component's logic objects and connects the controls to them.

    // USB link: UsbLink and its driver, Connect/Disconnect, the dispatcher.
    std::unique_ptr<MainLink> link;

    // Program editing: ProgramEditor, command buttons, pop-up menu, keys,
    // motor boxes, input-jump controls.
    std::unique_ptr<MainEditing> editing;

    // Program files: New, Open, Save, Save as, Print.
    std::unique_ptr<MainFiles> files;

    // Compile, EEPROM write and read, program start and stop.
    std::unique_ptr<MainTransfer> transfer;

    // Direct control, outputs, views, log, about, firmware update and reset.
    std::unique_ptr<MainControl> control;

    // USB log, about window, firmware update and device reset.
    std::unique_ptr<MainFirmware> firmware;

    // "Podgląd programu" at the end of the listing's pop-up menu.
    std::unique_ptr<MainPreview> preview;

signals:
    // The exit sequence has finished: the application should end now.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

public:
    // Exit step: UsbLink::Close.
    void closeLink();

private:
    // Calls `visit` with each of the nine LazyWindows, in order.
    template <class Visit>
    void forEachOtherWindow(Visit visit);
    template <class Visit>
    void forEachOtherWindow(Visit visit) const;

    // Rendering of the shell model.
    void connectShell();
    void showStatus(const QString &status1, const QString &status2);
    void showLamp(ShellModel::Lamp lamp, bool on);
    void showControlButtons(bool visible);
    void showWindowsLocked(bool locked);
    void stopViewTimers();
    void hideWindow(ShellModel::Window window);

    // What the form cannot declare: fonts by face, pictures, attributes,
    // generated items and the wiring of the window's own buttons.
    void finishForm();
    void kolClick();
    void showPopup(const QPoint &pos);

    void showCounter();

    HoverHelp *m_hover = nullptr;
    // What ProgramView shows, for the edits that rewrite only changed lines.
    ListingTracker m_listing;
    bool m_writingListing = false;
    bool m_popupAttached = true;
    bool m_quitting = false;
};

} // namespace kv512
