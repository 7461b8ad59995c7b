#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace kv512 {

// The time of day in the locale's long format without the time-zone name
// (12:03:07), as the USB log shows it.
inline QString formatLongTime(const QTime &time, const QLocale &locale = QLocale())
{
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(time, timeFormat.trimmed());
}

// Date and time as the logs show them: the locale's short date and its long
// time format without the time-zone name, joined by " o " (12.03.2026 o 12:03:07).
inline QString formatStamp(const QDateTime &when, const QLocale &locale = QLocale())
{
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    timeFormat = timeFormat.trimmed();
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral(" o ")
         + locale.toString(when.time(), timeFormat);
}

} // namespace kv512
