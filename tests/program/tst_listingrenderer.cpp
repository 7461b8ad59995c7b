/*
 * Checks ListingRenderer on a plain QPlainTextEdit. prepare must leave the control read-only,
 * unwrapped, without undo and with a 12-pixel font. render must write one block per listing line
 * in that line's colour and replace whatever was shown before. It must also put the caret at the
 * start of the requested line, or of the last line when the request is out of range, and scroll
 * the caret into view.
 */
#include "TestMain.h"

#include "program/ListingRenderer.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

using namespace kv512;

class ListingRendererTest : public QObject
{
    Q_OBJECT

private:
    // Builds n lines, each made of its Listing::linePrefix number and its own text, cycling
    // through four colours so that neighbouring lines differ.
    static std::vector<ListingLine> sample(int n)
    {
        std::vector<ListingLine> lines;
        const std::uint32_t colours[] = {0x188ED6, 0x7B282A, 0x6DB231, 0x000000};
        for (int i = 0; i < n; ++i)
            lines.push_back({Listing::linePrefix(i) + QStringLiteral("line %1").arg(i), colours[i % 4]});
        return lines;
    }

private slots:
    void render_oneBlockPerLineWithItsColour()
    {
        QPlainTextEdit view;
        ListingRenderer::prepare(&view);
        const auto lines = sample(7);
        ListingRenderer::render(&view, lines, 3);
        QCOMPARE(view.document()->blockCount(), 7);
        QTextBlock block = view.document()->firstBlock();
        for (const ListingLine &line : lines) {
            QCOMPARE(block.text(), line.text);
            const QColor colour = block.begin().fragment().charFormat().foreground().color();
            // QColor::rgb carries an opaque alpha byte, so only the low 24 bits are compared with
            // the stored colour.
            QCOMPARE(colour.rgb() & 0xFFFFFFu, line.rgb);
            block = block.next();
        }
        QVERIFY(view.isReadOnly());
        QCOMPARE(view.lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(!view.isUndoRedoEnabled());
        QCOMPARE(view.font().pixelSize(), 12);
    }

    void render_caretAtStartOfLineNothingSelected()
    {
        QPlainTextEdit view;
        ListingRenderer::prepare(&view);
        ListingRenderer::render(&view, sample(20), 12);
        QCOMPARE(view.textCursor().blockNumber(), 12);
        QCOMPARE(view.textCursor().positionInBlock(), 0);
        QVERIFY(!view.textCursor().hasSelection());
    }

    void render_caretOutsideListing_goesToItsEnd()
    {
        QPlainTextEdit view;
        ListingRenderer::prepare(&view);
        // With five lines, both -1 and 5 fall outside indexes 0 to 4, and each must land the caret
        // on block 4.
        ListingRenderer::render(&view, sample(5), -1);
        QCOMPARE(view.textCursor().blockNumber(), 4);
        ListingRenderer::render(&view, sample(5), 5);
        QCOMPARE(view.textCursor().blockNumber(), 4);
    }

    void render_replacesPreviousListing()
    {
        QPlainTextEdit view;
        ListingRenderer::prepare(&view);
        ListingRenderer::render(&view, sample(30), 0);
        ListingRenderer::render(&view, sample(2), 0);
        QCOMPARE(view.document()->blockCount(), 2);
        ListingRenderer::render(&view, {}, 0);
        QCOMPARE(view.toPlainText(), QString());
    }

    void render_scrollsCaretIntoView()
    {
        QPlainTextEdit view;
        ListingRenderer::prepare(&view);
        view.resize(400, 200);
        view.show();
        ListingRenderer::render(&view, sample(500), 400);
        QVERIFY(view.verticalScrollBar()->value() > 300);
        ListingRenderer::render(&view, sample(500), 0);
        QCOMPARE(view.verticalScrollBar()->value(), 0);
    }
};

KV512_TEST_MAIN(ListingRendererTest)
#include "tst_listingrenderer.moc"
