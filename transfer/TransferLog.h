#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace kv512 {

// Colour of one line of the compile/transfer log.
enum class LogColour { Black, Red, Green, Blue };

struct LogLine
{
    QString text;
    LogColour colour = LogColour::Black;

    bool operator==(const LogLine &) const = default;
};

namespace transferlog {

// A rule of 69 hyphens.
QString rule();

// The locale's short date and long time (without a time-zone name), joined by " o ".
QString stamp(const QDateTime &when, const QLocale &locale = QLocale());

// The long time format of the locale with its time-zone name removed.
QString longTimeFormatWithoutZone(const QLocale &locale);

// Tenths of a second as seconds with one decimal in the locale's separator: 123 -> "12,3".
QString seconds(quint32 tenths, const QLocale &locale = QLocale());

// A whole number as shown to the operator (no group separator).
QString number(qint64 value, const QLocale &locale = QLocale());

// "    Rozkazów:    " and the other aligned labels: four blanks, the word, the
// colon, blanks up to 17 characters.
QString label(const QString &word);

QString commandsLine(int count, const QLocale &locale = QLocale());
QString timeLine(quint32 tenths, const QLocale &locale = QLocale());

} // namespace transferlog
} // namespace kv512
