/*
 * Builds and runs the station's main window. The constructor sets up nine other windows as
 * LazyWindows, and none of them exists until something uses it. Each window's make function marks
 * it borderless, stay-on-top and hidden, and locks the lockable ones according to the current lock
 * state. The constructor then sets up the form and installs the hover help. It connects the
 * ShellModel's signals to the lamps, status lines, button visibility and window locks, draws the
 * listing, and finally creates the components. The station must call windowsCreated() after
 * construction and windowsClosing() before it ends; the destructor releases the components before
 * the link.
 */
#include "app/Main.h"

#include "app/MainControl.h"
#include "app/MainEditing.h"
#include "app/MainFiles.h"
#include "app/MainFirmware.h"
#include "app/MainLink.h"
#include "app/MainPreview.h"
#include "app/MainStyle.h"
#include "app/MainTransfer.h"

#include "app/HoverHelp.h"
#include "common/NumberListModel.h"
#include "common/WindowDrag.h"
#include "control/Haslo.h"
#include "control/Info.h"
#include "control/Log.h"
#include "control/Podgladsilniki.h"
#include "control/Podgladwejscia.h"
#include "control/Sterowanie.h"
#include "control/Wyjscia.h"
#include "link/UsbLink.h"
#include "program/ListingRenderer.h"
#include "program/Predkoscminimalna.h"
#include "resources/Skin.h"
#include "transfer/Kompilacja.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>

namespace kv512 {

namespace {

// setFamilies lists fallbacks in order, and the first family the system has is the one used.
QFont uiFont(int pixels, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont captionFont(int pixels)
{
    QFont font;
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(pixels);
    return font;
}

QFont monoFont(int pixels)
{
    // The TypeWriter hint lets font matching fall back to a monospaced face when Courier New is
    // not installed.
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(pixels);
    return font;
}

// The faces a control of the form may name in its "face" property; controls
// naming none take the window's font (Tahoma, 12 pixels).
QFont faceFont(const QString &face)
{
    // Example: a control whose face is "section" gets 11 px bold. A face name not listed here
    // falls through to the plain 12 px font, the same one the window uses.
    if (face == QLatin1String("small"))
        return uiFont(11);
    if (face == QLatin1String("section"))
        return uiFont(11, true);
    if (face == QLatin1String("bold"))
        return uiFont(12, true);
    if (face == QLatin1String("glyph"))
        return uiFont(16, true);
    if (face == QLatin1String("stop"))
        return uiFont(18, true);
    if (face == QLatin1String("caption"))
        return captionFont(12);
    if (face == QLatin1String("mono"))
        return monoFont(11);
    return uiFont(12);
}

// How each of the other windows is made: borderless, on top, hidden; a
// window the transfer locks comes up locked when made during one.
enum class Lockable : bool { No, Yes };

template <class T>
typename LazyWindow<T>::Make makeOtherWindow(const ShellModel &shell, Lockable lockable, std::function<std::unique_ptr<T>()> make)
{
    // The returned Make holds only a reference to shell and reads windowsLocked() when the window
    // is made, not when the Make is built. Example: a lockable window first opened during a
    // transfer comes up disabled.
    return [&shell, lockable, make = std::move(make)] {
        std::unique_ptr<T> w = make();
        w->setWindowFlags(w->windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        w->hide();
        // FKompilacja and FPass pass Lockable::No and are never disabled here. This matches
        // lockedWindows(), which leaves them out as well.
        if (lockable == Lockable::Yes)
            w->setEnabled(!shell.windowsLocked());
        return w;
    };
}

template <class T>
typename LazyWindow<T>::Make makeOtherWindow(const ShellModel &shell, Lockable lockable)
{
    return makeOtherWindow<T>(shell, lockable, [] { return std::make_unique<T>(); });
}

} // namespace

// The initializer list only stores each window's object name and make function; no other window is
// created here.
TFMain::TFMain(Dialogs &dialogsRef, std::unique_ptr<d2xx::D2xx> driver, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , dialogs(dialogsRef)
    , FSterowanie("FSterowanie", makeOtherWindow<TFSterowanie>(shell, Lockable::Yes))
    , FWyjscia("FWyjscia", makeOtherWindow<TFWyjscia>(shell, Lockable::Yes))
    , FPodgladSilniki("FPodgladSilniki", makeOtherWindow<TFPodgladSilniki>(shell, Lockable::Yes))
    , FPodgladWejscia("FPodgladWejscia", makeOtherWindow<TFPodgladWejscia>(shell, Lockable::Yes))
    , FParametrLiczbowy("FParametrLiczbowy", makeOtherWindow<TFParametrLiczbowy>(shell, Lockable::Yes, [this] {
        // Dereferences editing, which is created only at the end of the constructor, so this
        // window must not be first used before then.
        return std::make_unique<TFParametrLiczbowy>(editing->editor());
    }))
    , FInfo("FInfo", makeOtherWindow<TFInfo>(shell, Lockable::Yes))
    , FKompilacja("FKompilacja", makeOtherWindow<TFKompilacja>(shell, Lockable::No, [this] {
        return std::make_unique<TFKompilacja>(transferModel);
    }))
    , FLog("FLog", makeOtherWindow<TFLog>(shell, Lockable::Yes))
    , FPass("FPass", makeOtherWindow<TFPass>(shell, Lockable::No))
{
    // The link comes first: it stays unconnected until Connect.
    link = std::make_unique<MainLink>(*this, std::move(driver));

    // The controls, their places, texts and skin are declared in Main.ui.
    setFont(uiFont(12));
    // setupUi creates the form's controls as members named after their object names. finishForm()
    // and everything after it use those members, so this order must hold.
    setupUi(this);
    finishForm();

    // Creation steps of the main window, in order.
    FormCaption->setText(QStringLiteral("Kalvitor KV512  -  [") + QStringLiteral("Nowy]"));
    ProgramView->setMaximumBlockCount(0); // no limit on the listing text
    // Whatever writes the listing other than the two functions below (New
    // clears it) leaves it showing something the tracker does not know.
    connect(ProgramView->document(), &QTextDocument::contentsChange, this, [this] {
        // PrintProgram() and UpdateProgram() set m_writingListing around their own writes, so only
        // writes from elsewhere make the tracker forget.
        if (!m_writingListing)
            m_listing.forget();
    });
    motorConfig = MotorConfigs{};
    // Both lamps start on the stop picture. This also sets their picture property and their
    // accessible names to the off state.
    setLampPicture(led_usb, QStringLiteral("ID_led_stop"));
    setLampPicture(led_prog, QStringLiteral("ID_led_stop"));
    PrintMotorLabels();
    // Captured once here. helpFilePath() builds on it, so later changes of the current directory
    // do not move the help file.
    startDirectory = QDir::currentPath();

    m_hover = new HoverHelp(this);
    // Must come after setupUi(), because install() finds each listed control by name under this
    // window.
    m_hover->install(this);
    connectShell();

    // The transfer window is made when its model first shows it; from then
    // on it follows the model itself.
    transferModel.rememberVerifyAfterWrite();
    // Only the first show is handled here: get() makes the window, running any wiring registered
    // through whenMade(), and then it is shown. Once the window exists this lambda does nothing.
    // After windowsClosing(), get() returns null, which the inner check covers.
    connect(&transferModel, &KompilacjaModel::shownChanged, this, [this](bool shown) {
        if (shown && !FKompilacja.made())
            if (TFKompilacja *window = FKompilacja.get()) // none once the station closes
                window->show();
    });

    PrintProgram();

    // Centres the window on the primary screen's available area; with no screen, the window stays
    // where it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Components are created last, once the form and the shell are ready. editing comes first
    // among them, and FParametrLiczbowy's maker relies on it.
    editing = std::make_unique<MainEditing>(*this);
    files = std::make_unique<MainFiles>(*this);
    transfer = std::make_unique<MainTransfer>(*this);
    control = std::make_unique<MainControl>(*this);
    firmware = std::make_unique<MainFirmware>(*this);
    preview = std::make_unique<MainPreview>(*this);
}

// windowsClosing() may already have run from the station. A second run is harmless, because
// resetting an empty unique_ptr or an already reset LazyWindow does nothing.
TFMain::~TFMain()
{
    // Components first: they refer to the controls, to the other windows
    // and to each other.
    windowsClosing();
    // windowsClosing() does not release editing or link. link was created first and is destroyed
    // last.
    editing.reset();
    link.reset();
}

template <class Visit>
void TFMain::forEachOtherWindow(Visit visit)
{
    visit(FSterowanie);
    visit(FWyjscia);
    visit(FPodgladSilniki);
    visit(FPodgladWejscia);
    visit(FParametrLiczbowy);
    visit(FInfo);
    visit(FKompilacja);
    visit(FLog);
    visit(FPass);
}

template <class Visit>
void TFMain::forEachOtherWindow(Visit visit) const
{
    // The const form reuses the single list through const_cast but passes each LazyWindow on as
    // const. A visitor can therefore only call made() or objectName() and never makes a window.
    const_cast<TFMain *>(this)->forEachOtherWindow([&visit](const auto &window) { visit(window); });
}

QList<QWidget *> TFMain::otherWindows()
{
    QList<QWidget *> windows;
    forEachOtherWindow([&windows](auto &window) {
        // get() makes any window not yet made and runs its wiring. After windowsClosing() it
        // returns null, and that window is left out.
        if (QWidget *w = window.get())
            windows << w;
    });
    return windows;
}

QList<QWidget *> TFMain::otherWindowsMade() const
{
    QList<QWidget *> windows;
    forEachOtherWindow([&windows](const auto &window) {
        // made() never creates a window, so this list has no side effects and may hold fewer than
        // nine windows.
        if (QWidget *w = window.made())
            windows << w;
    });
    return windows;
}

QWidget *TFMain::otherWindow(const QString &objectName)
{
    QWidget *found = nullptr;
    forEachOtherWindow([&](auto &window) {
        // Only the window whose name matches is made. Example: "FLog" makes and returns the log
        // window, while "FMain" matches nothing and returns null without making any window.
        if (window.objectName() == objectName)
            found = window.get();
    });
    return found;
}

void TFMain::windowsClosing()
{
    // Components go before the windows because they refer to them. Once reset, each LazyWindow has
    // lost its make function, so no later use can bring a window back.
    preview.reset();
    firmware.reset();
    control.reset();
    transfer.reset();
    files.reset();
    // The other windows go in reverse order, for good.
    FPass.reset();
    FLog.reset();
    FKompilacja.reset();
    FInfo.reset();
    FParametrLiczbowy.reset();
    FPodgladWejscia.reset();
    FPodgladSilniki.reset();
    FWyjscia.reset();
    FSterowanie.reset();
}

void TFMain::windowsCreated()
{
    // Must run after the constructor and before windowsClosing(), since it calls through each
    // component pointer. preview has no step here.
    link->windowsCreated();
    editing->windowsCreated();
    files->windowsCreated();
    transfer->windowsCreated();
    control->windowsCreated();
    firmware->windowsCreated();
}

// ---------------------------------------------------------------- form

void TFMain::finishForm()
{
    // Fonts by the face each control names in the form.
    for (QWidget *w : findChildren<QWidget *>()) {
        // Only controls with a "face" dynamic property from the form get a font here; all others
        // inherit the window's 12 px font.
        const QVariant face = w->property("face");
        if (face.isValid())
            w->setFont(faceFont(face.toString()));
    }

    // The controls' look and the labels' colours.
    auto *style = new MainStyle;
    style->setParent(this); // made after the form's controls, so it goes after them
    style->apply(this);

    paintSkin(Image1, QStringLiteral("FMain"));
    WindowDrag::install(Image1, this);
    // Clicks on the caption pass through the label to the widget beneath it instead of stopping at
    // the label.
    FormCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QLabel *line : {Info1, Info2, Warning1, Warning2})
        line->setAttribute(Qt::WA_TranslucentBackground);
    connect(MinimalizeButton, &QPushButton::clicked, this, &TFMain::MinimalizeButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &TFMain::CloseButtonClick);
    connect(HelpButton, &QPushButton::clicked, this, &TFMain::HelpButtonClick);

    ListingRenderer::prepare(ProgramView);
    // The gauge spans 0 to the buffer's capacity; showCounter() sets its value to the current
    // command count.
    ProgramBar->setRange(0, ProgramBuffer::Capacity);
    connect(kol, &QCheckBox::clicked, this, &TFMain::kolClick);

    // The input-jump lines offer every line of the program; none is chosen at start.
    for (QComboBox *line : {input_1_line, input_2_line}) {
        // Each combo box owns its model through the parent argument. Index -1 leaves no line
        // selected.
        line->setModel(new NumberListModel(1, ProgramBuffer::Capacity, line));
        line->setCurrentIndex(-1);
    }

    // Each "Wstaw zdarzenie" item carries its pendingCommand.
    const std::pair<QAction *, int> inserts[] = {
        {SkonfigurujSterownik1, CmdDriver},   {PredkoscMinimalna1, CmdVmin},
        {PredkoscMaksymalna1, CmdVmax},       {PrzyspieszenieMaksymalne1, CmdAmax},
        {WyjscieEnable1, CmdEnable},          {PredkoscDocelowa1, CmdVdest},
        {ZnajdzPozycje1, CmdGoTo},            {Bazuj1, CmdHome},
        {Stop1, CmdStop},                     {Hamuj1, CmdBrake},
        {CzekajNaPozycje1, CmdWaitMotor},     {ZerujLicznikPozycji1, CmdClearMotor},
        {UstawWyjscia1, CmdSetOut},           {UstawLicznikPowtorzen1, CmdCounter},
        {SkoczDoLinii1, CmdJumpLine},         {SkoczJesliWejscie1, CmdInputJump},
        {SkoczJesliLicznik1, CmdCounterJump}, {Czekaj1, CmdWaitMs},
        {Koniec1, CmdEnd},                    {SkonfigurujKomunikacje1, CmdSetUsb},
        {KomunikatUSB1, CmdPrintUsb},
    };
    // Each command is stored as its action's data, which is where readers of the menu look it up.
    for (const auto &[action, command] : inserts)
        action->setData(command);
    Wstawzdarzenie1->menuAction()->setObjectName(QStringLiteral("Wstawzdarzenie1Action"));
    ProgramView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ProgramView, &QWidget::customContextMenuRequested, this, &TFMain::showPopup);
}

void TFMain::showPopup(const QPoint &pos)
{
    // m_popupAttached is false while the control buttons are hidden. For a scroll area the
    // requested position is in viewport coordinates, so the viewport maps it to the screen.
    if (m_popupAttached)
        Popup->popup(ProgramView->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------- listing

ListingLayout TFMain::listingLayout() const
{
    return kol->isChecked() ? ListingLayout::FourColumns : ListingLayout::OneColumn;
}

void TFMain::PrintProgram()
{
    m_writingListing = true;
    // edit.selectedLine is 1-based while the renderer takes a 0-based line: a selectedLine of 3
    // puts the caret on block 2.
    ListingRenderer::render(ProgramView, m_listing.rebuild(buffer, listingLayout()), edit.selectedLine - 1);
    m_writingListing = false;
    showCounter();
}

void TFMain::UpdateProgram(int caretLine)
{
    const QTextDocument *document = ProgramView->document();
    // A QTextDocument with no text still holds one empty block, so blockCount() would report 1.
    // The isEmpty() check makes an empty listing count as 0 lines for the comparison with the
    // tracker.
    const int shown = document->isEmpty() ? 0 : document->blockCount();
    // The listing is patched only when the tracker allows it for the current layout and the
    // document still holds as many lines as the tracker recorded. Otherwise the whole listing is
    // rebuilt.
    if (!m_listing.canPatch(listingLayout()) || shown != m_listing.shownLines()) {
        m_writingListing = true;
        ListingRenderer::render(ProgramView, m_listing.rebuild(buffer, listingLayout()), caretLine);
        m_writingListing = false;
    } else {
        m_writingListing = true;
        ListingRenderer::apply(ProgramView, m_listing.patch(buffer, listingLayout()), caretLine);
        m_writingListing = false;
    }
    showCounter();
}

void TFMain::showCounter()
{
    const int count = buffer.commandCount();
    comand_counter->setText(Listing::counterText(count));
    // The gauge is redrawn in the same paint as the rebuilt listing: forcing
    // it at once would paint the whole window in the middle of the edit.
    ProgramBar->setValue(count);
}

void TFMain::PrintMotorLabels()
{
    // motorConfig is indexed from 0, while the labels number the motors 1 to 3.
    i1->setText(Listing::motorLabel(1, motorConfig[0]));
    i2->setText(Listing::motorLabel(2, motorConfig[1]));
    i3->setText(Listing::motorLabel(3, motorConfig[2]));
}

int TFMain::caretLine() const
{
    return ProgramView->textCursor().blockNumber();
}

void TFMain::kolClick()
{
    const bool four = kol->isChecked();
    kol->setText(four ? QStringLiteral("4 Kolumny") : QStringLiteral("1 Kolumna"));
    kol->setAccessibleName(kol->text());
    // The motor name columns and their panels are shown only in the four-column layout.
    for (QWidget *w : {static_cast<QWidget *>(name1), static_cast<QWidget *>(name2), static_cast<QWidget *>(name3),
                       static_cast<QWidget *>(name4), static_cast<QWidget *>(Panel1), static_cast<QWidget *>(Panel2),
                       static_cast<QWidget *>(Panel3), static_cast<QWidget *>(Panel4)})
        w->setVisible(four);
    // The layout has changed, so the listing is rebuilt in full rather than patched.
    PrintProgram();
}

// ---------------------------------------------------------------- shell rendering

void TFMain::connectShell()
{
    // This window only renders the shell; every change of the model reaches the window through one
    // of these connections.
    connect(&shell, &ShellModel::statusChanged, this, &TFMain::showStatus);
    connect(&shell, &ShellModel::lampChanged, this, &TFMain::showLamp);
    connect(&shell, &ShellModel::controlButtonsVisibleChanged, this, &TFMain::showControlButtons);
    connect(&shell, &ShellModel::windowsLockedChanged, this, &TFMain::showWindowsLocked);
    connect(&shell, &ShellModel::viewTimersStopRequested, this, &TFMain::stopViewTimers);
    connect(&shell, &ShellModel::windowHideRequested, this, &TFMain::hideWindow);
}

void TFMain::showStatus(const QString &status1, const QString &status2)
{
    Warning1->setText(status1);
    Warning2->setText(status2);
}

void TFMain::ShowHoverHelp(const QString &first, const QString &second)
{
    Info1->setText(first);
    Info2->setText(second);
}

void TFMain::setLampPicture(QLabel *lamp, const QString &picture)
{
    lamp->setPixmap(lampPicture(picture, 60));
    // The property lets other code read back which picture a lamp shows.
    lamp->setProperty("picture", picture);
    // Not only the colour tells the state: a screen reader reads it too.
    const bool on = picture == QLatin1String("ID_led_play");
    if (lamp->objectName() == QLatin1String("led_usb"))
        lamp->setAccessibleName(on ? QStringLiteral("Transmisja: włączona") : QStringLiteral("Transmisja: wyłączona"));
    else if (lamp->objectName() == QLatin1String("led_prog"))
        lamp->setAccessibleName(on ? QStringLiteral("Program: uruchomiony") : QStringLiteral("Program: zatrzymany"));
}

void TFMain::showLamp(ShellModel::Lamp lamp, bool on)
{
    setLampPicture(lamp == ShellModel::Lamp::Usb ? led_usb : led_prog,
                   on ? QStringLiteral("ID_led_play") : QStringLiteral("ID_led_stop"));
}

// ---------------------------------------------------------------- run lock

QList<QPushButton *> TFMain::controlButtons() const
{
    return {SetConfigButton, SetModeButton, SetVminButton, SetVmaxButton, SetAmaxButton, SetVdestButton,
            SetXdestButton, SetOutputButton,
            SpeedButton2, SpeedButton1, InfoButton, HelpButton, ReadProgramButton, WriteProgramButton,
            ConnectButton, DisconnectButton, SaveButton, SaveAsButton, OpenButton, NewButton,
            CommadnConfigButton, CommadnVminButton, CommadnVmaxButton, CommadnAmaxButton, CommadEnableButton,
            CommadnVdestButton, CommadnXdestButton, CommadnHomeButton, CommadBreakButton, CommadnStopButton,
            CommadnWaitXButton, CommadnOutButton, CommadnCounterButton, CommadnJumpButton,
            CommadnJumpInputButton, CommadnJumpCounterButton, CommadnWaitButton, CommadnEndButton,
            CommadnUsbButton, CommadnMessageButton};
}

void TFMain::showControlButtons(bool visible)
{
    // Hidden, the listing's pop-up menu goes with the buttons.
    for (QPushButton *b : controlButtons())
        b->setVisible(visible);
    // The flag and the policy both follow the buttons' visibility. With PreventContextMenu no menu
    // request is made, and the flag separately stops showPopup() from showing Popup.
    m_popupAttached = visible;
    ProgramView->setContextMenuPolicy(visible ? Qt::CustomContextMenu : Qt::PreventContextMenu);
}

QList<QWidget *> TFMain::lockedWindows() const
{
    QList<QWidget *> windows;
    for (QWidget *w : {static_cast<QWidget *>(FInfo.made()), static_cast<QWidget *>(FLog.made()),
                       static_cast<QWidget *>(const_cast<TFMain *>(this)), static_cast<QWidget *>(FParametrLiczbowy.made()),
                       static_cast<QWidget *>(FPodgladSilniki.made()), static_cast<QWidget *>(FPodgladWejscia.made()),
                       static_cast<QWidget *>(FSterowanie.made()), static_cast<QWidget *>(FWyjscia.made())})
        if (w)
            windows << w;
    return windows;
}

void TFMain::showWindowsLocked(bool locked)
{
    // The main window itself is in this list, so a lock disables it too. Windows not yet made are
    // skipped; makeOtherWindow() applies the lock state when they are made.
    for (QWidget *w : lockedWindows())
        w->setEnabled(!locked);
    // Unlocking enables the windows again but does not bring back the ones hidden by the lock.
    if (!locked)
        return;
    // A lock also takes the views and the log off the screen.
    for (QWidget *w : {static_cast<QWidget *>(FPodgladSilniki.made()), static_cast<QWidget *>(FPodgladWejscia.made()),
                       static_cast<QWidget *>(FLog.made())})
        if (w)
            w->hide();
}

// control is null after windowsClosing(), and then there are no timers to stop.
void TFMain::stopViewTimers()
{
    // MotorViewTimer and InputViewTimer belong to the views' component.
    if (control)
        control->stopViewTimers();
}

void TFMain::hideWindow(ShellModel::Window window)
{
    using W = ShellModel::Window;
    // Only a window that has already been made is hidden; a request for a window not yet made
    // creates nothing.
    QWidget *w = nullptr;
    switch (window) {
    case W::MotorView: w = FPodgladSilniki.made(); break;
    case W::InputView: w = FPodgladWejscia.made(); break;
    case W::Transfer: w = FKompilacja.made(); break;
    case W::UsbLog: w = FLog.made(); break;
    case W::Control: w = FSterowanie.made(); break;
    case W::Outputs: w = FWyjscia.made(); break;
    case W::Parameters: w = FParametrLiczbowy.made(); break;
    case W::Password: w = FPass.made(); break;
    case W::Info: w = FInfo.made(); break;
    }
    if (w)
        w->hide();
}

// ---------------------------------------------------------------- frame buttons

void TFMain::MinimalizeButtonClick()
{
    // Minimises every visible top-level window of the application, the other windows included. An
    // open menu is also a top-level widget, so it is excluded explicitly.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && !qobject_cast<QMenu *>(w))
            w->showMinimized();
}

QString TFMain::helpFilePath() const
{
    return startDirectory + QStringLiteral("/help/KV_215_HELP.hlp");
}

void TFMain::HelpButtonClick()
{
    const QString path = helpFilePath();
    // Both a missing file and a failed open are reported on the status lines rather than in a
    // dialog.
    if (!QFileInfo(path).isFile()) {
        shell.pushStatus(QStringLiteral("Brak pliku pomocy: ") + QDir::toNativeSeparators(path));
        return;
    }
    if (!dialogs.openDocument(path))
        shell.pushStatus(QStringLiteral("Nie można otworzyć pliku pomocy: ") + QDir::toNativeSeparators(path));
}

void TFMain::CloseButtonClick()
{
    // Answering no here cancels the exit and changes nothing.
    if (!dialogs.askYesNo(this, QStringLiteral("Koniec programu"), QStringLiteral("Czy chcesz zakończyć działanie ?"),
                          Dialogs::Icon::Question))
        return;
    // The save question is asked only when the buffer holds at least one command. Answering no to
    // saving goes on to exit without saving; answering yes and then failing to save keeps the
    // station open.
    if (buffer.commandCount() >= 1
        && dialogs.askYesNo(this, QStringLiteral("Otwórz plik"), QStringLiteral("Czy chcesz zapisać bieżący program?"),
                            Dialogs::Icon::Question)
        && !saveForExit())
        return; // not saved: the program stays open rather than being lost
    // Shutdown order is view timers, then the link, then the transfer window. m_quitting is set
    // before quitRequested so that closeEvent() accepts the close that follows.
    shell.stopViewTimers();
    closeLink();
    if (TFKompilacja *transferWindow = FKompilacja.made())
        transferWindow->close();
    m_quitting = true;
    emit quitRequested();
}

void TFMain::closeLink()
{
    link->usb().Close();
}

// Any close that CloseButtonClick() did not start, such as one from the window system, is ignored,
// because m_quitting is still false.
void TFMain::closeEvent(QCloseEvent *event)
{
    // Only CloseButton ends the station.
    if (m_quitting)
        event->accept();
    else
        event->ignore();
}

} // namespace kv512
