#include "app/Main.h"

#include "app/MainControl.h"
#include "app/MainEditing.h"
#include "app/MainFiles.h"
#include "app/MainFirmware.h"
#include "app/MainLink.h"
#include "app/MainTransfer.h"

#include "app/HoverHelp.h"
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
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace kv512 {

namespace {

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
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(pixels);
    return font;
}

const char *const MainStyle = R"(
QPushButton {
    color: #1d2a3a;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfefe, stop:1 #dfe5ec);
    border: 1px solid #8d9aab;
    border-radius: 3px;
    padding: 0px 4px;
}
QPushButton:hover { border-color: #e08a1e; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #eef2f6); }
QPushButton:pressed { background: #c9d3df; }
QPushButton:disabled { color: #8a94a0; }
QPushButton[group="motor"] { text-align: left; padding-left: 8px; border-left: 4px solid #5b7fa6; }
QPushButton[group="controller"] { text-align: left; padding-left: 8px; border-left: 4px solid #4a4f57; }
QPushButton[group="direct"] { text-align: left; padding-left: 8px; border-left: 4px solid #e08a1e; }
QPushButton[group="run"] { color: #0f5d1a; }
QPushButton[group="halt"] { color: #8c1c13; }
QPushButton#StopButton {
    color: white; font-weight: bold;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e2574c, stop:1 #a8231a);
    border: 1px solid #6e140e; border-radius: 5px;
}
QPushButton#StopButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ee6a5f, stop:1 #b92d23); }
QPushButton#StopButton:pressed { background: #8c1c13; }
QPushButton#MinimalizeButton, QPushButton#CloseButton {
    color: white; background: transparent; border: none; border-radius: 3px; padding: 0px;
}
QPushButton#MinimalizeButton:hover { background: #4d6584; }
QPushButton#CloseButton:hover { background: #c0392b; }
QLabel[role="section"] { color: #3a4f6b; }
QLabel[role="status"] { color: black; }
QComboBox { background: white; border: 1px solid #8d9aab; border-radius: 2px; padding: 0px 4px; }
QComboBox:disabled { color: #8a94a0; background: #eceff3; }
QProgressBar { border: 1px solid #8d9aab; border-radius: 2px; background: white; text-align: center; color: #1d2a3a; }
QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6fa8dc, stop:1 #2f6ea8); }
QPlainTextEdit#ProgramView { border: 1px solid #8d9aab; }
)";

} // namespace

TFMain::TFMain(Dialogs &dialogsRef, std::unique_ptr<d2xx::D2xx> driver, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , dialogs(dialogsRef)
{
    // The link comes first: it stays unconnected until Connect.
    link = std::make_unique<MainLink>(*this, std::move(driver));

    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("Kalvitor KV512"));
    setFixedSize(Width, Height);
    setFont(uiFont(12));
    setStyleSheet(QString::fromLatin1(MainStyle));

    buildFrame();
    buildToolbar();
    buildCommandColumn();
    buildListing();
    buildInputJumps();
    buildDirectControl();
    buildPopup();

    // Creation steps of the main window, in order.
    FormCaption->setText(QStringLiteral("Kalvitor KV512  -  [") + QStringLiteral("Nowy]"));
    ProgramView->setMaximumBlockCount(0); // no limit on the listing text
    motorConfig = MotorConfigs{};
    setLampPicture(led_usb, QStringLiteral("ID_led_stop"));
    setLampPicture(led_prog, QStringLiteral("ID_led_stop"));
    PrintMotorLabels();
    startDirectory = QDir::currentPath();

    m_hover = new HoverHelp(this);
    m_hover->install(this);
    connectShell();

    PrintProgram();

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    editing = std::make_unique<MainEditing>(*this);
    files = std::make_unique<MainFiles>(*this);
    transfer = std::make_unique<MainTransfer>(*this);
    control = std::make_unique<MainControl>(*this);
    firmware = std::make_unique<MainFirmware>(*this);
}

TFMain::~TFMain()
{
    // Components first: they refer to the controls and to each other.
    firmware.reset();
    control.reset();
    transfer.reset();
    files.reset();
    editing.reset();
    link.reset();
}

void TFMain::windowsClosing()
{
    firmware.reset();
    control.reset();
    transfer.reset();
    files.reset();
    FSterowanie = nullptr;
    FWyjscia = nullptr;
    FPodgladSilniki = nullptr;
    FPodgladWejscia = nullptr;
    FParametrLiczbowy = nullptr;
    FInfo = nullptr;
    FKompilacja = nullptr;
    FLog = nullptr;
    FPass = nullptr;
}

void TFMain::windowsCreated()
{
    link->windowsCreated();
    editing->windowsCreated();
    files->windowsCreated();
    transfer->windowsCreated();
    control->windowsCreated();
    firmware->windowsCreated();
}

// ---------------------------------------------------------------- building

void TFMain::buildFrame()
{
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, Width, Height);
    Image1->setPixmap(skinBackground(QStringLiteral("FMain"), Width, Height));
    Image1->setAccessibleName(QStringLiteral("Kalvitor KV512"));
    WindowDrag::install(Image1, this);

    FormCaption = new QLabel(this);
    FormCaption->setObjectName(QStringLiteral("FormCaption"));
    FormCaption->setGeometry(49, 9, 900, 18);
    FormCaption->setFont(captionFont(12));
    FormCaption->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    FormCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    FormCaption->setAccessibleName(QStringLiteral("Tytuł"));

    auto frameButton = [this](const char *name, const QString &glyph, const QString &tip, int x) {
        auto *b = new QPushButton(glyph, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, 3, 28, 28);
        b->setFlat(true);
        b->setFont(uiFont(16, true));
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    MinimalizeButton = frameButton("MinimalizeButton", QStringLiteral("–"), QStringLiteral("Minimalizuj"), 1089);
    CloseButton = frameButton("CloseButton", QStringLiteral("✕"), QStringLiteral("Zamknij"), 1116);
    connect(MinimalizeButton, &QPushButton::clicked, this, &TFMain::MinimalizeButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &TFMain::CloseButtonClick);

    auto line = [this](const char *name, int x, int y, int w) {
        auto *l = new QLabel(QStringLiteral("..."), this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, 16);
        l->setFont(uiFont(12));
        l->setProperty("role", QStringLiteral("status"));
        l->setAttribute(Qt::WA_TranslucentBackground);
        return l;
    };
    Info1 = line("Info1", 241, 687, 468);
    Info2 = line("Info2", 241, 704, 468);
    Warning1 = line("Warning1", 719, 687, 422);
    Warning2 = line("Warning2", 719, 704, 422);
    Info1->setAccessibleName(QStringLiteral("Pomoc"));
    Info2->setAccessibleName(QStringLiteral("Pomoc"));
    Warning1->setAccessibleName(QStringLiteral("Komunikaty"));
    Warning2->setAccessibleName(QStringLiteral("Komunikaty"));

    auto lamp = [this](const char *name, int y) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(973, y, 60, 60);
        return l;
    };
    led_usb = lamp("led_usb", 489);
    led_prog = lamp("led_prog", 548);
    led_usb->setAccessibleName(QStringLiteral("Transmisja"));
    led_prog->setAccessibleName(QStringLiteral("Program"));

    auto lampLabel = [this](const char *name, const QString &text, int y) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(1040, y, 100, 20);
        l->setFont(uiFont(12, true));
        l->setAccessibleName(text);
        l->setProperty("role", QStringLiteral("section"));
        return l;
    };
    Label1 = lampLabel("Label1", QStringLiteral("Transmisja"), 509);
    Label2 = lampLabel("Label2", QStringLiteral("Program"), 568);
}

void TFMain::buildToolbar()
{
    struct Item { QPushButton **button; const char *name; const char *text; const char *group; };
    // Groups: files | link | program in the indexer | views | device | about.
    const std::vector<std::vector<Item>> groups = {
        {{&NewButton, "NewButton", "Nowy", ""},
         {&OpenButton, "OpenButton", "Otwórz", ""},
         {&SaveButton, "SaveButton", "Zapisz", ""},
         {&SaveAsButton, "SaveAsButton", "Zapisz\njako...", ""},
         {&PrintButton, "PrintButton", "Drukuj", ""}},
        {{&ConnectButton, "ConnectButton", "Połącz", ""},
         {&DisconnectButton, "DisconnectButton", "Rozłącz", ""}},
        {{&WriteProgramButton, "WriteProgramButton", "Kompiluj\ni zapisz", ""},
         {&ReadProgramButton, "ReadProgramButton", "Odczytaj\nprogram", ""},
         {&PlayProgramButton, "PlayProgramButton", "▶ Uruchom\nprogram", "run"},
         {&StopProgramButton, "StopProgramButton", "■ Zatrzymaj\nprogram", "halt"}},
        {{&ViewUsbButton, "ViewUsbButton", "Podgląd\nUSB", ""},
         {&WiewIoButton, "WiewIoButton", "Podgląd\nI/O", ""},
         {&ViweMotorButton, "ViweMotorButton", "Podgląd\nsilników", ""}},
        {{&SpeedButton1, "SpeedButton1", "Reset\nurządzenia", ""},
         {&SpeedButton2, "SpeedButton2", "Aktualizacja\nfirmware", ""}},
        {{&InfoButton, "InfoButton", "O\nprogramie", ""},
         {&HelpButton, "HelpButton", "Pomoc", ""}},
    };
    const QFont font = uiFont(11);
    const QFontMetrics metrics(font);
    int natural = 0;
    int count = 0;
    std::vector<int> widths;
    for (const auto &group : groups)
        for (const Item &item : group) {
            int w = 0;
            for (const QString &part : QString::fromUtf8(item.text).split(QLatin1Char('\n')))
                w = std::max(w, metrics.horizontalAdvance(part));
            widths.push_back(w + 12);
            natural += w + 12;
            ++count;
        }
    const int gap = 3;
    const int groupGap = 10;
    const int left = 10;
    const int right = Width - 10;
    const int available = right - left - (count - 1) * gap - int(groups.size() - 1) * (groupGap - gap);
    // Spread what is left over the buttons; shrink them evenly when the
    // captions need more than the bar holds.
    const int extra = (available - natural) / count;
    int x = left;
    std::size_t k = 0;
    for (const auto &group : groups) {
        for (const Item &item : group) {
            auto *b = new QPushButton(QString::fromUtf8(item.text), this);
            b->setObjectName(QLatin1String(item.name));
            b->setFont(font);
            const int w = std::max(40, widths[k++] + extra);
            b->setGeometry(x, 45, w, 40);
            b->setFocusPolicy(Qt::NoFocus);
            if (*item.group)
                b->setProperty("group", QLatin1String(item.group));
            b->setAccessibleName(QString::fromUtf8(item.text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            *item.button = b;
            x += w + gap;
        }
        x += groupGap - gap;
    }
    connect(HelpButton, &QPushButton::clicked, this, &TFMain::HelpButtonClick);
}

void TFMain::buildCommandColumn()
{
    auto section = [this](const QString &text, int x, int y, int w) {
        auto *l = new QLabel(text, this);
        l->setGeometry(x, y, w, 16);
        l->setFont(uiFont(11, true));
        l->setProperty("role", QStringLiteral("section"));
        l->setAccessibleName(text);
        return l;
    };
    section(QStringLiteral("SILNIKI"), 12, 98, 150);

    auto motorRow = [this](int motor, QCheckBox **box, QLabel **label, int y) {
        *box = new QCheckBox(this);
        (*box)->setObjectName(QStringLiteral("m%1_ch").arg(motor));
        (*box)->setGeometry(12, y, 18, 18);
        (*box)->setAccessibleName(QStringLiteral("Silnik %1").arg(motor));
        *label = new QLabel(this);
        (*label)->setObjectName(QStringLiteral("i%1").arg(motor));
        (*label)->setGeometry(32, y, 134, 18);
        (*label)->setFont(monoFont(11));
        const QString colours[] = {QStringLiteral("#188ed6"), QStringLiteral("#7b282a"), QStringLiteral("#6db231")};
        (*label)->setStyleSheet(QStringLiteral("color: %1;").arg(colours[motor - 1]));
        (*label)->setAccessibleName(QStringLiteral("Silnik %1").arg(motor));
    };
    motorRow(1, &m1_ch, &i1, 116);
    motorRow(2, &m2_ch, &i2, 135);
    motorRow(3, &m3_ch, &i3, 154);

    section(QStringLiteral("KOMENDY PROGRAMU"), 12, 178, 150);

    struct Item { QPushButton **button; const char *name; const char *text; bool motor; };
    const Item items[] = {
        {&CommadnConfigButton, "CommadnConfigButton", "Konfiguracja sterownika", true},
        {&CommadnVminButton, "CommadnVminButton", "Prędkość minimalna", true},
        {&CommadnVmaxButton, "CommadnVmaxButton", "Prędkość maksymalna", true},
        {&CommadnAmaxButton, "CommadnAmaxButton", "Przyspieszenie maks.", true},
        {&CommadnVdestButton, "CommadnVdestButton", "Prędkość zadana", true},
        {&CommadnXdestButton, "CommadnXdestButton", "Pozycja zadana", true},
        {&CommadnHomeButton, "CommadnHomeButton", "Pozycja HOME", true},
        {&CommadBreakButton, "CommadBreakButton", "Hamuj silniki", true},
        {&CommadnStopButton, "CommadnStopButton", "Zatrzymaj silniki", true},
        {&CommadnWaitXButton, "CommadnWaitXButton", "Czekaj na pozycję", false},
        {&CommandClearPos, "CommandClearPos", "Zeruj licznik pozycji", false},
        {&CommadEnableButton, "CommadEnableButton", "Wyjście ENABLE", false},
        {&CommadnOutButton, "CommadnOutButton", "Ustaw wyjścia", false},
        {&CommadnCounterButton, "CommadnCounterButton", "Licznik powtórzeń", false},
        {&CommadnJumpButton, "CommadnJumpButton", "Skocz do linii", false},
        {&CommadnJumpInputButton, "CommadnJumpInputButton", "Skocz jeśli wejście", false},
        {&CommadnJumpCounterButton, "CommadnJumpCounterButton", "Skocz jeśli licznik", false},
        {&CommadnWaitButton, "CommadnWaitButton", "Czekaj [ms]", false},
        {&CommadnUsbButton, "CommadnUsbButton", "Komunikacja USB", false},
        {&CommadnMessageButton, "CommadnMessageButton", "Komunikat USB", false},
        {&CommadnEndButton, "CommadnEndButton", "Koniec programu", false},
    };
    const QFont font = uiFont(11);
    int y = 196;
    for (const Item &item : items) {
        auto *b = new QPushButton(QString::fromUtf8(item.text), this);
        b->setObjectName(QLatin1String(item.name));
        b->setFont(font);
        b->setGeometry(10, y, 156, 21);
        b->setFocusPolicy(Qt::NoFocus);
        b->setProperty("group", item.motor ? QStringLiteral("motor") : QStringLiteral("controller"));
        b->setAccessibleName(QString::fromUtf8(item.text));
        *item.button = b;
        y += 23;
    }
}

void TFMain::buildListing()
{
    ProgramView = new QPlainTextEdit(this);
    ProgramView->setObjectName(QStringLiteral("ProgramView"));
    ListingRenderer::prepare(ProgramView);
    ProgramView->setGeometry(178, 118, 782, 482);
    ProgramView->setAccessibleName(QStringLiteral("Program"));

    // Column headings over the four-column listing.
    const QFontMetricsF metrics(ProgramView->font());
    const double charWidth = metrics.horizontalAdvance(QStringLiteral("0123456789")) / 10.0;
    const int textLeft = 178 + 1 + int(ProgramView->document()->documentMargin());
    struct Heading { QLabel **label; QFrame **bar; const char *name; const char *bar_name; const char *text; int column; const char *colour; };
    const Heading headings[] = {
        {&name1, &Panel1, "name1", "Panel1", "Silnik 1", 5, "#188ed6"},
        {&name2, &Panel2, "name2", "Panel2", "Silnik 2", 29, "#7b282a"},
        {&name3, &Panel3, "name3", "Panel3", "Silnik 3", 53, "#6db231"},
        {&name4, &Panel4, "name4", "Panel4", "Sterownik", 77, "#000000"},
    };
    for (const Heading &h : headings) {
        const int x = textLeft + int(h.column * charWidth);
        *h.bar = new QFrame(this);
        (*h.bar)->setObjectName(QLatin1String(h.bar_name));
        (*h.bar)->setGeometry(x - 5, 99, 1, 19);
        (*h.bar)->setStyleSheet(QStringLiteral("background: black;"));
        (*h.bar)->setAccessibleName(QString::fromUtf8(h.text));
        *h.label = new QLabel(QString::fromUtf8(h.text), this);
        (*h.label)->setObjectName(QLatin1String(h.name));
        (*h.label)->setGeometry(x, 100, 150, 16);
        (*h.label)->setFont(uiFont(12, true));
        (*h.label)->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(h.colour)));
        (*h.label)->setAccessibleName(QString::fromUtf8(h.text));
    }

    kol = new QCheckBox(QStringLiteral("4 Kolumny"), this);
    kol->setObjectName(QStringLiteral("kol"));
    kol->setGeometry(180, 658, 100, 18);
    kol->setChecked(true);
    kol->setAccessibleName(QStringLiteral("4 Kolumny"));
    connect(kol, &QCheckBox::clicked, this, &TFMain::kolClick);

    comand_counter = new QLabel(this);
    comand_counter->setObjectName(QStringLiteral("comand_counter"));
    comand_counter->setGeometry(290, 658, 220, 18);
    comand_counter->setFont(uiFont(12, true));
    comand_counter->setAccessibleName(QStringLiteral("Licznik komend"));

    ProgramBar = new QProgressBar(this);
    ProgramBar->setObjectName(QStringLiteral("ProgramBar"));
    ProgramBar->setGeometry(520, 659, 438, 16);
    ProgramBar->setRange(0, ProgramBuffer::Capacity);
    ProgramBar->setValue(0);
    ProgramBar->setTextVisible(false);
    ProgramBar->setAccessibleName(QStringLiteral("Zapełnienie programu"));

    UpButton = new QPushButton(QStringLiteral("▲  W górę"), this);
    UpButton->setObjectName(QStringLiteral("UpButton"));
    UpButton->setGeometry(866, 606, 92, 22);
    UpButton->setFont(uiFont(11));
    UpButton->setFocusPolicy(Qt::NoFocus);
    DownButton = new QPushButton(QStringLiteral("▼  W dół"), this);
    DownButton->setObjectName(QStringLiteral("DownButton"));
    DownButton->setGeometry(866, 631, 92, 22);
    DownButton->setFont(uiFont(11));
    DownButton->setFocusPolicy(Qt::NoFocus);
}

void TFMain::buildInputJumps()
{
    QStringList lines;
    lines.reserve(ProgramBuffer::Capacity);
    for (int i = 1; i <= ProgramBuffer::Capacity; ++i)
        lines << QString::number(i);
    const QStringList edges = {QStringLiteral("opadające"), QStringLiteral("narastające")};

    auto row = [&](int input, int y, QCheckBox **ex, QLabel **text1, QComboBox **line, QLabel **text2,
                   QComboBox **state) {
        const QString n = QString::number(input);
        *ex = new QCheckBox(this);
        (*ex)->setObjectName(QStringLiteral("input_%1_ex").arg(n));
        (*ex)->setGeometry(180, y + 2, 18, 18);
        (*ex)->setAccessibleName(QStringLiteral("Skok na zboczu wejścia %1").arg(n));
        *text1 = new QLabel(QStringLiteral("Skocz do linii"), this);
        (*text1)->setObjectName(QStringLiteral("input_%1_text1").arg(n));
        (*text1)->setGeometry(200, y + 3, 88, 16);
        (*text1)->setAccessibleName((*text1)->text());
        *line = new QComboBox(this);
        (*line)->setObjectName(QStringLiteral("input_%1_line").arg(n));
        (*line)->setGeometry(290, y, 64, 22);
        (*line)->addItems(lines);
        (*line)->setCurrentIndex(-1);
        (*line)->setMaxVisibleItems(20);
        (*line)->setEnabled(false);
        (*line)->setAccessibleName(QStringLiteral("Linia skoku dla wejścia %1").arg(n));
        *text2 = new QLabel(QStringLiteral(", jeśli na wejściu %1 pojawi się zbocze").arg(n), this);
        (*text2)->setObjectName(QStringLiteral("input_%1_text2").arg(n));
        (*text2)->setGeometry(358, y + 3, 240, 16);
        (*text2)->setAccessibleName((*text2)->text());
        *state = new QComboBox(this);
        (*state)->setObjectName(QStringLiteral("input_%1_state").arg(n));
        (*state)->setGeometry(600, y, 110, 22);
        (*state)->addItems(edges);
        (*state)->setCurrentIndex(0);
        (*state)->setEnabled(false);
        (*state)->setAccessibleName(QStringLiteral("Zbocze wejścia %1").arg(n));
    };
    row(1, 606, &input_1_ex, &input_1_text1, &input_1_line, &input_1_text2, &input_1_state);
    row(2, 631, &input_2_ex, &input_2_text1, &input_2_line, &input_2_text2, &input_2_state);
}

void TFMain::buildDirectControl()
{
    auto *title = new QLabel(QStringLiteral("STEROWANIE"), this);
    title->setGeometry(976, 98, 160, 16);
    title->setFont(uiFont(11, true));
    title->setProperty("role", QStringLiteral("section"));
    title->setAccessibleName(title->text());

    struct Item { QPushButton **button; const char *name; const char *text; };
    const Item items[] = {
        {&SetConfigButton, "SetConfigButton", "Parametry silników"},
        {&SetModeButton, "SetModeButton", "Tryb sterowania"},
        {&SetVminButton, "SetVminButton", "Prędkość minimalna"},
        {&SetVmaxButton, "SetVmaxButton", "Prędkość maksymalna"},
        {&SetAmaxButton, "SetAmaxButton", "Przyspieszenie maks."},
        {&SetVdestButton, "SetVdestButton", "Prędkość zadana"},
        {&SetXdestButton, "SetXdestButton", "Pozycja zadana"},
        {&SetOutputButton, "SetOutputButton", "Wyjścia"},
    };
    const QFont font = uiFont(11);
    int y = 118;
    for (const Item &item : items) {
        auto *b = new QPushButton(QString::fromUtf8(item.text), this);
        b->setObjectName(QLatin1String(item.name));
        b->setFont(font);
        b->setGeometry(974, y, 165, 24);
        b->setFocusPolicy(Qt::NoFocus);
        b->setProperty("group", QStringLiteral("direct"));
        b->setAccessibleName(QString::fromUtf8(item.text));
        *item.button = b;
        y += 28;
    }

    StopButton = new QPushButton(QStringLiteral("■  STOP"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setGeometry(974, 356, 165, 56);
    StopButton->setFont(uiFont(18, true));
    StopButton->setFocusPolicy(Qt::NoFocus);

    auto *lamps = new QLabel(QStringLiteral("KONTROLKI"), this);
    lamps->setGeometry(976, 466, 160, 16);
    lamps->setFont(uiFont(11, true));
    lamps->setProperty("role", QStringLiteral("section"));
    lamps->setAccessibleName(lamps->text());
}

void TFMain::buildPopup()
{
    Popup = new QMenu(this);
    Popup->setObjectName(QStringLiteral("Popup"));
    Usu1 = Popup->addAction(QStringLiteral("Usuń zdarzenie"));
    Usu1->setObjectName(QStringLiteral("Usu1"));
    Wstawzdarzenie1 = Popup->addMenu(QStringLiteral("Wstaw zdarzenie"));
    Wstawzdarzenie1->setObjectName(QStringLiteral("Wstawzdarzenie1"));
    Wstawzdarzenie1->menuAction()->setObjectName(QStringLiteral("Wstawzdarzenie1Action"));
    Edytujzdarzenie1 = Popup->addAction(QStringLiteral("Edytuj zdarzenie"));
    Edytujzdarzenie1->setObjectName(QStringLiteral("Edytujzdarzenie1"));

    struct Item { const char *name; const char *text; int command; };
    // command 0 = separator
    const Item items[] = {
        {"SkonfigurujSterownik1", "Skonfiguruj sterownik", CmdDriver},
        {"PredkoscMinimalna1", "Prędkość minimalna", CmdVmin},
        {"PredkoscMaksymalna1", "Prędkość maksymalna", CmdVmax},
        {"PrzyspieszenieMaksymalne1", "Przyspieszenie maksymalne", CmdAmax},
        {nullptr, nullptr, 0},
        {"WyjscieEnable1", "Wyjście enable", CmdEnable},
        {"PredkoscDocelowa1", "Prędkość docelowa", CmdVdest},
        {"ZnajdzPozycje1", "Znajdź pozycję", CmdGoTo},
        {"Bazuj1", "Bazuj", CmdHome},
        {"Stop1", "Stop", CmdStop},
        {"Hamuj1", "Hamuj", CmdBrake},
        {"CzekajNaPozycje1", "Czekaj na pozycję", CmdWaitMotor},
        {"ZerujLicznikPozycji1", "Zeruj licznik pozycji", CmdClearMotor},
        {nullptr, nullptr, 0},
        {"UstawWyjscia1", "Ustaw wyjścia", CmdSetOut},
        {"UstawLicznikPowtorzen1", "Ustaw licznik powtórzeń", CmdCounter},
        {"SkoczDoLinii1", "Skocz do linii", CmdJumpLine},
        {"SkoczJesliWejscie1", "Skocz jeśli wejście", CmdInputJump},
        {"SkoczJesliLicznik1", "Skocz jeśli licznik powtórzeń", CmdCounterJump},
        {"Czekaj1", "Czekaj", CmdWaitMs},
        {"Koniec1", "Koniec", CmdEnd},
        {nullptr, nullptr, 0},
        {"SkonfigurujKomunikacje1", "Skonfiguruj komunikację", CmdSetUsb},
        {"KomunikatUSB1", "Komunikat USB", CmdPrintUsb},
    };
    for (const Item &item : items) {
        if (!item.name) {
            Wstawzdarzenie1->addSeparator();
            continue;
        }
        QAction *action = Wstawzdarzenie1->addAction(QString::fromUtf8(item.text));
        action->setObjectName(QLatin1String(item.name));
        action->setData(item.command);
    }

    ProgramView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ProgramView, &QWidget::customContextMenuRequested, this, &TFMain::showPopup);
}

void TFMain::showPopup(const QPoint &pos)
{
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
    const int count = buffer.commandCount();
    ListingRenderer::render(ProgramView, Listing::build(buffer, listingLayout()), edit.selectedLine - 1);
    comand_counter->setText(Listing::counterText(count));
    // The gauge is redrawn in the same paint as the rebuilt listing: forcing
    // it at once would paint the whole window in the middle of the edit.
    ProgramBar->setValue(count);
}

void TFMain::PrintMotorLabels()
{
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
    for (QWidget *w : {static_cast<QWidget *>(name1), static_cast<QWidget *>(name2), static_cast<QWidget *>(name3),
                       static_cast<QWidget *>(name4), static_cast<QWidget *>(Panel1), static_cast<QWidget *>(Panel2),
                       static_cast<QWidget *>(Panel3), static_cast<QWidget *>(Panel4)})
        w->setVisible(four);
    PrintProgram();
}

// ---------------------------------------------------------------- shell rendering

void TFMain::connectShell()
{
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
    lamp->setProperty("picture", picture);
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
    m_popupAttached = visible;
    ProgramView->setContextMenuPolicy(visible ? Qt::CustomContextMenu : Qt::PreventContextMenu);
}

QList<QWidget *> TFMain::lockedWindows() const
{
    QList<QWidget *> windows;
    for (QWidget *w : {static_cast<QWidget *>(FInfo), static_cast<QWidget *>(FLog),
                       static_cast<QWidget *>(const_cast<TFMain *>(this)), static_cast<QWidget *>(FParametrLiczbowy),
                       static_cast<QWidget *>(FPodgladSilniki), static_cast<QWidget *>(FPodgladWejscia),
                       static_cast<QWidget *>(FSterowanie), static_cast<QWidget *>(FWyjscia)})
        if (w)
            windows << w;
    return windows;
}

void TFMain::showWindowsLocked(bool locked)
{
    for (QWidget *w : lockedWindows())
        w->setEnabled(!locked);
    if (!locked)
        return;
    // A lock also takes the views and the log off the screen.
    for (QWidget *w : {static_cast<QWidget *>(FPodgladSilniki), static_cast<QWidget *>(FPodgladWejscia),
                       static_cast<QWidget *>(FLog)})
        if (w)
            w->hide();
}

void TFMain::stopViewTimers()
{
    // The motor and input views do not poll yet: nothing to stop.
}

void TFMain::hideWindow(ShellModel::Window window)
{
    using W = ShellModel::Window;
    QWidget *w = nullptr;
    switch (window) {
    case W::MotorView: w = FPodgladSilniki; break;
    case W::InputView: w = FPodgladWejscia; break;
    case W::Transfer: w = FKompilacja; break;
    case W::UsbLog: w = FLog; break;
    case W::Control: w = FSterowanie; break;
    case W::Outputs: w = FWyjscia; break;
    case W::Parameters: w = FParametrLiczbowy; break;
    case W::Password: w = FPass; break;
    case W::Info: w = FInfo; break;
    }
    if (w)
        w->hide();
}

// ---------------------------------------------------------------- frame buttons

void TFMain::MinimalizeButtonClick()
{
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
    if (!QFileInfo(path).isFile()) {
        shell.pushStatus(QStringLiteral("Brak pliku pomocy: ") + QDir::toNativeSeparators(path));
        return;
    }
    if (!dialogs.openDocument(path))
        shell.pushStatus(QStringLiteral("Nie można otworzyć pliku pomocy: ") + QDir::toNativeSeparators(path));
}

void TFMain::CloseButtonClick()
{
    if (!dialogs.askYesNo(this, QStringLiteral("Koniec programu"), QStringLiteral("Czy chcesz zakończyć działanie ?"),
                          Dialogs::Icon::Question))
        return;
    if (buffer.commandCount() >= 1
        && dialogs.askYesNo(this, QStringLiteral("Otwórz plik"), QStringLiteral("Czy chcesz zapisać bieżący program?"),
                            Dialogs::Icon::Question)
        && !saveForExit())
        return; // not saved: the program stays open rather than being lost
    shell.stopViewTimers();
    closeLink();
    if (FKompilacja)
        FKompilacja->close();
    m_quitting = true;
    emit quitRequested();
}

void TFMain::closeLink()
{
    link->usb().Close();
}

void TFMain::closeEvent(QCloseEvent *event)
{
    // Only CloseButton ends the station.
    if (m_quitting)
        event->accept();
    else
        event->ignore();
}

} // namespace kv512
