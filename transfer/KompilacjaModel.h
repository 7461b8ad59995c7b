#pragma once

#include "transfer/TransferLog.h"

#include <QList>
#include <QObject>
#include <QString>

namespace kv512 {

// What the compile/transfer window shows and allows, kept apart from the
// widgets: the compiler, the EEPROM transfer and the firmware update write
// here, TFKompilacja follows the signals.
class KompilacjaModel : public QObject
{
    Q_OBJECT

public:
    enum Mode { ReadMode = 0, WriteMode = 1 };

    explicit KompilacjaModel(QObject *parent = nullptr);

    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);

    const QList<LogLine> &log() const { return m_log; }
    void clearLog();
    void appendLine(const QString &text, LogColour colour = LogColour::Black);
    void appendLines(const QList<LogLine> &lines);

    static constexpr int DefaultBarMaximum = 100;
    int barMaximum() const { return m_barMaximum; }
    int barPosition() const { return m_barPosition; }
    void setBarRange(int maximum); // 0 ... maximum
    void setBarPosition(int position);

    // "Available" means the cover image over the button is hidden.
    bool downloadAvailable() const { return m_downloadAvailable; }
    void setDownloadAvailable(bool available);
    bool stopAvailable() const { return m_stopAvailable; }
    void setStopAvailable(bool available);

    int transferMode() const { return m_transferMode; }
    void setTransferMode(int mode) { m_transferMode = mode; }

    // Whether a close request from the window system is accepted.
    bool closeAllowed() const { return m_closeAllowed; }
    void setCloseAllowed(bool allowed) { m_closeAllowed = allowed; }

    // "Sprawdź po zapisie": a successful write is read back and compared.
    bool verifyAfterWrite() const { return m_verifyAfterWrite; }
    void setVerifyAfterWrite(bool on);
    // Where the box is remembered between runs, in the station's settings.
    static constexpr const char *VerifySettingKey = "Kompilacja/SprawdzPoZapisie";
    // Takes the remembered box and remembers its changes from then on;
    // once, by the model's owner.
    void rememberVerifyAfterWrite();
    // Whether the window offers that box: the program transfer does, the
    // firmware update (which borrows the window) does not.
    bool verifyOffered() const { return m_verifyOffered; }
    void setVerifyOffered(bool offered);

    bool shown() const { return m_shown; }
    void setShown(bool shown);
    // Shows the window and brings it to the front with the keyboard focus,
    // also when it is shown already.
    void present();

signals:
    void captionChanged(const QString &caption);
    void logCleared();
    void lineAppended(const kv512::LogLine &line);
    void barChanged(int position, int maximum);
    void downloadAvailableChanged(bool available);
    void stopAvailableChanged(bool available);
    void shownChanged(bool shown);
    void verifyAfterWriteChanged(bool on);
    void verifyOfferedChanged(bool offered);
    void presented();

private:
    QString m_caption;
    QList<LogLine> m_log;
    int m_barMaximum = DefaultBarMaximum;
    int m_barPosition = 0;
    bool m_downloadAvailable = false;
    bool m_stopAvailable = false;
    int m_transferMode = WriteMode;
    bool m_closeAllowed = true;
    bool m_shown = false;
    bool m_verifyAfterWrite = false;
    bool m_verifyOffered = true;
};

} // namespace kv512
