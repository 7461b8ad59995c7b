/*
 * Shows listing lines in a QPlainTextEdit. prepare sets the view up once as a read-only,
 * unwrapped, fixed-pitch text. render replaces the whole document with one block per line, each in
 * its line's colour, while apply edits the document in place from a ListingPatch. apply works in a
 * fixed order: the removal at patch.at, then the insertion there, then the per-line changes, whose
 * indices count blocks after both. render and apply both end in placeCaret, which puts the caret
 * at the start of a line, scrolls it into view and gives the view focus.
 */
#include "program/ListingRenderer.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace kv512 {

void ListingRenderer::prepare(QPlainTextEdit *view)
{
    view->setReadOnly(true);
    view->setUndoRedoEnabled(false);
    // No wrapping and a fixed-pitch font keep each block on one visual line and the padded columns
    // aligned.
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
    // No 0xRRGGBB value equals this, so the first line always sets the format's colour.
    std::uint32_t current = 0xFFFFFFFFu;
    bool first = true;
    for (const ListingLine &line : lines) {
        if (line.rgb != current) {
            current = line.rgb;
            // The top byte is set to make the colour opaque, since QRgb carries alpha there.
            format.setForeground(QColor::fromRgb(static_cast<QRgb>(0xFF000000u | line.rgb)));
        }
        // Breaks go only between lines, so n lines give n blocks and no trailing empty block.
        if (!first)
            cursor.insertBlock();
        first = false;
        cursor.insertText(line.text, format);
    }
    cursor.endEditBlock();
    placeCaret(view, caretLine);
}

void ListingRenderer::apply(QPlainTextEdit *view, const ListingPatch &patch, int caretLine)
{
    QTextDocument *document = view->document();
    QTextCursor cursor(document);
    QTextCharFormat format;
    std::uint32_t current = 0xFFFFFFFFu;
    const auto formatFor = [&](std::uint32_t rgb) -> const QTextCharFormat & {
        if (rgb != current) {
            current = rgb;
            format.setForeground(QColor::fromRgb(static_cast<QRgb>(0xFF000000u | rgb)));
        }
        return format;
    };
    const auto selectLine = [&cursor](const QTextBlock &block) {
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    };

    cursor.beginEditBlock();
    // An empty listing is one empty block.
    int lines = document->isEmpty() ? 0 : document->blockCount();

    if (patch.removed > 0) {
        const int first = patch.at;
        const int end = first + patch.removed;
        // Removing as many lines as there are, or more, clears the whole document.
        if (patch.removed >= lines) {
            cursor.select(QTextCursor::Document);
        } else if (end < lines) {
            // From the start of the first removed line to the start of the line after the last
            // one, so the removed lines' breaks go with them.
            cursor.setPosition(document->findBlockByNumber(first).position());
            cursor.setPosition(document->findBlockByNumber(end).position(), QTextCursor::KeepAnchor);
        } else {
            // The last lines go with the line break before them.
            cursor.setPosition(document->findBlockByNumber(first).position() - 1);
            cursor.setPosition(document->characterCount() - 1, QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
        lines = std::max(0, lines - patch.removed);
    }

    if (!patch.inserted.empty()) {
        // In an empty document the first line goes into the existing empty block.
        if (lines == 0) {
            cursor.movePosition(QTextCursor::Start);
            bool firstLine = true;
            for (const ListingLine &line : patch.inserted) {
                if (!firstLine)
                    cursor.insertBlock();
                firstLine = false;
                cursor.insertText(line.text, formatFor(line.rgb));
            }
        } else if (patch.at < lines) {
            cursor.setPosition(document->findBlockByNumber(patch.at).position());
            for (const ListingLine &line : patch.inserted) {
                // Each inserted line ends with a break, which pushes line patch.at and every line
                // after it down.
                cursor.insertText(line.text, formatFor(line.rgb));
                cursor.insertBlock();
            }
        } else {
            cursor.movePosition(QTextCursor::End);
            for (const ListingLine &line : patch.inserted) {
                // Appending: a break comes before each line, so no empty block is left at the end.
                cursor.insertBlock();
                cursor.insertText(line.text, formatFor(line.rgb));
            }
        }
    }

    QTextBlock block;
    int blockNumber = -1;
    for (const ListingPatch::Line &change : patch.lines) {
        // Ascending: walk on from the last line changed.
        if (blockNumber < 0 || change.index - blockNumber > 64) {
            block = document->findBlockByNumber(change.index);
        } else {
            while (blockNumber < change.index) {
                block = block.next();
                ++blockNumber;
            }
        }
        blockNumber = change.index;
        // An index past the last block ends the loop, and no later change in the list is applied.
        if (!block.isValid())
            break;
        switch (change.change) {
        case ListingPatch::Change::Text:
            // selectLine covers the line's text but not its block break, so the line is replaced
            // and the line count stays the same.
            selectLine(block);
            cursor.insertText(change.line.text, formatFor(change.line.rgb));
            break;
        case ListingPatch::Change::Number:
            cursor.setPosition(block.position());
            // Only the first text.size() characters are replaced: the change carries just the new
            // number prefix, such as "012: " over "011: ".
            cursor.setPosition(block.position() + int(change.line.text.size()), QTextCursor::KeepAnchor);
            cursor.insertText(change.line.text, formatFor(change.line.rgb));
            break;
        case ListingPatch::Change::Colour:
            selectLine(block);
            // Recolours the characters already there without changing the text.
            cursor.setCharFormat(formatFor(change.line.rgb));
            break;
        }
    }
    cursor.endEditBlock();

    // A rebuilt listing starts scrolled to its top; the caret then scrolls it.
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);
    placeCaret(view, caretLine);
}

void ListingRenderer::placeCaret(QPlainTextEdit *view, int caretLine)
{
    QTextDocument *document = view->document();
    QTextCursor cursor(document);
    const QTextBlock block = document->findBlockByNumber(caretLine);
    // A negative or past-the-end caretLine puts the caret at the end of the document.
    if (caretLine >= 0 && block.isValid())
        cursor.setPosition(block.position());
    else
        cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
    // The view takes focus so that the caret shows, and so that keyboard selection works at once.
    view->setFocus(Qt::OtherFocusReason);
}

} // namespace kv512
