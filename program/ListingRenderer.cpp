#include "program/ListingRenderer.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace kv512 {

void ListingRenderer::prepare(QPlainTextEdit *view)
{
    view->setReadOnly(true);
    view->setUndoRedoEnabled(false);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setWordWrapMode(QTextOption::NoWrap);
    view->setTabChangesFocus(false);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(12);
    view->setFont(font);
    view->document()->setDefaultFont(font);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, QColor(0xFF, 0xFB, 0xF0));
    palette.setColor(QPalette::Text, Qt::black);
    view->setPalette(palette);
}

void ListingRenderer::render(QPlainTextEdit *view, const std::vector<ListingLine> &lines, int caretLine)
{
    view->clear();
    QTextCursor cursor(view->document());
    cursor.beginEditBlock();
    QTextCharFormat format;
    std::uint32_t current = 0xFFFFFFFFu;
    bool first = true;
    for (const ListingLine &line : lines) {
        if (line.rgb != current) {
            current = line.rgb;
            format.setForeground(QColor::fromRgb(static_cast<QRgb>(0xFF000000u | line.rgb)));
        }
        if (!first)
            cursor.insertBlock();
        first = false;
        cursor.insertText(line.text, format);
    }
    cursor.endEditBlock();
    placeCaret(view, caretLine);
}

void ListingRenderer::placeCaret(QPlainTextEdit *view, int caretLine)
{
    QTextDocument *document = view->document();
    QTextCursor cursor(document);
    const QTextBlock block = document->findBlockByNumber(caretLine);
    if (caretLine >= 0 && block.isValid())
        cursor.setPosition(block.position());
    else
        cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
    view->setFocus(Qt::OtherFocusReason);
}

} // namespace kv512
