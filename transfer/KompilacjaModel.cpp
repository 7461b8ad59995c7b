/*
 * Holds the compile window's state: caption, log, gauge, button availability, shown flag and the
 * verify options. Each setter stores its value and emits a matching signal, and most emit only on
 * a real change. Any view connected to the signals therefore stays in step, and two-way bindings
 * settle.
 */
#include "transfer/KompilacjaModel.h"

#include "common/StationSettings.h"

namespace kv512 {

KompilacjaModel::KompilacjaModel(QObject *parent)
    : QObject(parent)
{
}

void KompilacjaModel::setCaption(const QString &caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    emit captionChanged(m_caption);
}

void KompilacjaModel::clearLog()
{
    m_log.clear();
    emit logCleared();
}

void KompilacjaModel::appendLine(const QString &text, LogColour colour)
{
    m_log.append({text, colour});
    // The signal carries the stored entry, which is identical to what the log holds.
    emit lineAppended(m_log.constLast());
}

void KompilacjaModel::appendLines(const QList<LogLine> &lines)
{
    for (const LogLine &line : lines)
        appendLine(line.text, line.colour);
}

void KompilacjaModel::setBarRange(int maximum)
{
    // A negative maximum becomes 0, and the position is clamped into the new range. Both gauge
    // setters emit even when nothing changed.
    m_barMaximum = qMax(0, maximum);
    m_barPosition = qBound(0, m_barPosition, m_barMaximum);
    emit barChanged(m_barPosition, m_barMaximum);
}

void KompilacjaModel::setBarPosition(int position)
{
    m_barPosition = qBound(0, position, m_barMaximum);
    emit barChanged(m_barPosition, m_barMaximum);
}

void KompilacjaModel::setDownloadAvailable(bool available)
{
    if (m_downloadAvailable == available)
        return;
    m_downloadAvailable = available;
    emit downloadAvailableChanged(available);
}

void KompilacjaModel::setStopAvailable(bool available)
{
    if (m_stopAvailable == available)
        return;
    m_stopAvailable = available;
    emit stopAvailableChanged(available);
}

void KompilacjaModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged(shown);
}

void KompilacjaModel::setVerifyOffered(bool offered)
{
    if (offered == m_verifyOffered)
        return;
    m_verifyOffered = offered;
    emit verifyOfferedChanged(offered);
}

void KompilacjaModel::setVerifyAfterWrite(bool on)
{
    if (m_verifyAfterWrite == on)
        return;
    m_verifyAfterWrite = on;
    emit verifyAfterWriteChanged(on);
}

void KompilacjaModel::rememberVerifyAfterWrite()
{
    // A missing key reads as false. The saving connection is made after loading, so loading does
    // not write the value back. A second call would connect a second saver.
    setVerifyAfterWrite(stationSettings().value(QLatin1String(VerifySettingKey), false).toBool());
    connect(this, &KompilacjaModel::verifyAfterWriteChanged, this,
            [](bool on) { stationSettings().setValue(QLatin1String(VerifySettingKey), on); });
}

void KompilacjaModel::present()
{
    setShown(true);
    // presented is emitted even when the window is already shown, so it can still be raised and
    // activated.
    emit presented();
}

} // namespace kv512
