/*
 * Builds the pieces of the transfer log's text: a hyphen rule, a date-and-time stamp, whole
 * numbers without group separators, tenths of a second shown as seconds, and labels padded to one
 * width so the commands and time lines line up. Each function stands alone and formats in the
 * locale it is given.
 */
#include "transfer/TransferLog.h"

namespace kv512::transferlog {

QString rule()
{
    return QString(69, QLatin1Char('-'));
}

QString longTimeFormatWithoutZone(const QLocale &locale)
{
    // Drop every unquoted 't' run (the zone) together with the blanks before it.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    // Quoted runs pass through unchanged, apostrophes included, so a quoted 't' stays. Example:
    // "HH:mm:ss t" loses the blank and the 't' and becomes "HH:mm:ss".
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (!quoted && c == QLatin1Char('t')) {
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
                ++i;
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

QString stamp(const QDateTime &when, const QLocale &locale)
{
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral(" o ")
           + locale.toString(when.time(), longTimeFormatWithoutZone(locale));
}

QString number(qint64 value, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(value);
}

QString seconds(quint32 tenths, const QLocale &locale)
{
    // 123 tenths gives number(12), then the locale's decimal point, then "3". Tenths are unsigned,
    // so there is no sign to handle.
    return number(qint64(tenths / 10), locale) + locale.decimalPoint() + QString::number(tenths % 10);
}

QString label(const QString &word)
{
    return (QStringLiteral("    ") + word + QLatin1Char(':')).leftJustified(17, QLatin1Char(' '));
}

QString commandsLine(int count, const QLocale &locale)
{
    return label(QStringLiteral("Rozkazów")) + number(count, locale);
}

QString timeLine(quint32 tenths, const QLocale &locale)
{
    return label(QStringLiteral("Czas")) + seconds(tenths, locale) + QStringLiteral(" sek.");
}

} // namespace kv512::transferlog
