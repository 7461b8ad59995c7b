/*
 * Records each dialog call as a "<kind>|<caption>|<text or filter>" entry in asked, and answers it
 * from the matching queue, front first. When that queue is empty the call gets false or an empty
 * string, and its entry also goes into unanswered. A test can therefore check both the order of
 * questions and that none went unscripted. Messages are only recorded; openDocument records the
 * path and returns the fixed result.
 */
#include "ScriptedDialogs.h"

namespace kv512::test {

namespace {
// Moves the front element into out. On an empty queue, out is left untouched and false is
// returned.
template<typename T>
bool take(std::deque<T> &queue, T &out)
{
    if (queue.empty())
        return false;
    out = queue.front();
    queue.pop_front();
    return true;
}
} // namespace

// lastIcon is set before answering, and message() sets it too, so it always holds the icon of the
// latest question or message.
bool ScriptedDialogs::askYesNo(QWidget *, const QString &caption, const QString &text, Icon icon)
{
    lastIcon = icon;
    const QString entry = QStringLiteral("yesno|%1|%2").arg(caption, text);
    asked << entry;
    bool answer = false;
    if (!take(yesNoAnswers, answer))
        unanswered << entry;
    return answer;
}

void ScriptedDialogs::message(QWidget *, const QString &caption, const QString &text, Icon icon)
{
    lastIcon = icon;
    asked << QStringLiteral("message|%1|%2").arg(caption, text);
}

QString ScriptedDialogs::openFileName(QWidget *, const QString &caption, const QString &filter,
                                      const QString &)
{
    const QString entry = QStringLiteral("open|%1|%2").arg(caption, filter);
    asked << entry;
    QString answer;
    if (!take(openAnswers, answer))
        unanswered << entry;
    return answer;
}

QString ScriptedDialogs::saveFileName(QWidget *, const QString &caption, const QString &filter,
                                      const QString &)
{
    const QString entry = QStringLiteral("save|%1|%2").arg(caption, filter);
    asked << entry;
    QString answer;
    if (!take(saveAnswers, answer))
        unanswered << entry;
    return answer;
}

// The print entry has empty caption and text fields, both in asked and in unanswered.
bool ScriptedDialogs::print(QWidget *, QPrinter &)
{
    asked << QStringLiteral("print||");
    bool answer = false;
    if (!take(printAnswers, answer))
        unanswered << QStringLiteral("print||");
    return answer;
}

bool ScriptedDialogs::openDocument(const QString &path)
{
    openedDocuments << path;
    return openDocumentResult;
}

} // namespace kv512::test
