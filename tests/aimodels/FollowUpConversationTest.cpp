// The follow-up conversation's rules against the loopback service and real conversation files:
// the streamed answer, the stored turn, the draft, failures of the request and of storing,
// and closing mid-stream.
#include "ai/FollowUpConversation.h"

#include "AIModelFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace parvane;
using namespace parvane::support;

namespace {

// Each open() is a new panel over the same files, so a test learns what was really stored by
// opening another one.
class Conversation : public AIModelFixture {
protected:
    Conversation() : followUps(store->followUpStore()) {}

    // Without appear() the panel has not read the stored conversation or the draft, and it neither
    // saves typing nor sends.
    std::unique_ptr<FollowUpConversation> open() {
        auto made = std::make_unique<FollowUpConversation>(
            SummaryReport{"Cells", "Mitosis.", {{"Key", {"Cells divide."}}}},
            SavedSummary::sourceText({biology}), biology.id, followUps);
        made->appear();
        return made;
    }
    // Also true after a failure: it says that the request is over, not that an answer came. Tests
    // look at the turns, the status or unsaved() afterwards.
    bool answered(FollowUpConversation& conversation) {
        return waitUntil([&] { return !conversation.requesting(); });
    }
    QByteArray draftBytes() { return fileBytes(followUps.draftFile(biology.id)); }
    void corruptConversationFile() {
        // The folder may not exist before something was stored, and opening a file does not create
        // it.
        QDir().mkpath(followUps.folder());
        QFile file(followUps.conversationFile(biology.id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{not a list");
    }

    FollowUpStore followUps;
};

TEST_F(Conversation, AnAnswerStreamsInPlaceAndIsStoredOnce) {
    std::unique_ptr<FollowUpConversation> conversation = open();
    EXPECT_TRUE(conversation->loaded());
    EXPECT_TRUE(conversation->turns().isEmpty());
    EXPECT_EQ(conversation->question(), QString());
    EXPECT_FALSE(conversation->canSend());

    conversation->setQuestion(QStringLiteral(" \n "));
    EXPECT_FALSE(conversation->canSend());
    const QString typed = QStringLiteral("  Why do cells divide?\nAnd how?  ");
    conversation->setQuestion(typed);
    // The draft keeps the text as typed, spaces included, and is on disk as soon as setQuestion()
    // returns.
    EXPECT_EQ(draftBytes(), typed.toUtf8());

    QStringList growth;
    QObject::connect(conversation.get(), &FollowUpConversation::streamingTextChanged, [&] {
        // The text is emptied once the turn is stored; that change is left out so that the last
        // entry is the whole answer.
        if (!conversation->streamingText().isEmpty())
            growth.append(conversation->streamingText());
    });
    conversation->send();
    const QString trimmed = QStringLiteral("Why do cells divide?\nAnd how?");
    // No events are handled between send() and these checks, so they see the state before any
    // answer: the trimmed question has moved from the field to submitted(), and the draft file
    // holds it so that it survives a closed panel.
    EXPECT_TRUE(conversation->requesting());
    EXPECT_EQ(conversation->submitted(), trimmed);
    EXPECT_EQ(conversation->question(), QString());
    EXPECT_EQ(draftBytes(), trimmed.toUtf8());
    EXPECT_FALSE(conversation->canSend());
    conversation->setWebSearch(true); // locked while answering
    EXPECT_FALSE(conversation->webSearch());
    ASSERT_TRUE(answered(*conversation));

    // Makes sure the loop below has pieces to compare; with a single one it would pass without
    // checking anything.
    ASSERT_GT(growth.size(), 2);
    for (qsizetype i = 1; i < growth.size(); ++i)
        EXPECT_TRUE(growth[i].startsWith(growth[i - 1])); // each piece extends what is shown
    ASSERT_EQ(conversation->turns().size(), 1);
    const FollowUpTurn turn = conversation->turns()[0];
    EXPECT_EQ(turn.question, trimmed);
    EXPECT_EQ(turn.answer, growth.last());
    EXPECT_EQ(conversation->streamingText(), QString());
    EXPECT_EQ(conversation->submitted(), QString());
    EXPECT_EQ(conversation->status(), QString());
    // The draft file is emptied, not removed: a missing file would give "<missing>".
    EXPECT_EQ(draftBytes(), QByteArray());
    EXPECT_EQ(followUps.load(biology.id)->size(), 1);

    // The earlier turn goes with the next question; a new panel shows both turns.
    conversation->setQuestion(QStringLiteral("And meiosis?"));
    // Works again now that no answer is running, and the second request must carry it.
    conversation->setWebSearch(true);
    conversation->send();
    ASSERT_TRUE(answered(*conversation));
    const QList<sim::SimRequest> sent = sim.requestsTo("POST", "ai/chat/stream");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(bodyOf(sent[1])["web"].toBool());
    EXPECT_TRUE(QString::fromUtf8(sent[1].body).contains(QStringLiteral("Why do cells divide?")));
    std::unique_ptr<FollowUpConversation> again = open();
    EXPECT_EQ(again->turns().size(), 2);
    // The web search choice belongs to the panel and is not stored, so a new one starts with it
    // off.
    EXPECT_FALSE(again->webSearch());
}

TEST_F(Conversation, TheDraftIsSavedOnlyOnceTheConversationWasRead) {
    // Made without open(), so appear() is never called and the conversation counts as unread.
    FollowUpConversation unread(SummaryReport{}, QString(), biology.id, followUps);
    unread.setQuestion(QStringLiteral("typed early"));
    // Typing into an unread panel must not write, or it would replace a draft that has not been
    // shown yet.
    EXPECT_FALSE(QFile::exists(followUps.draftFile(biology.id)));

    ASSERT_TRUE(followUps.saveDraft(QStringLiteral("kept question"), biology.id).ok());
    EXPECT_EQ(open()->question(), QStringLiteral("kept question"));

    corruptConversationFile();
    std::unique_ptr<FollowUpConversation> broken = open();
    EXPECT_TRUE(broken->readFailed());
    EXPECT_FALSE(broken->loaded());
    EXPECT_TRUE(
        broken->status().startsWith(QStringLiteral("Couldn’t read the follow-up conversation: ")))
        << broken->status().toStdString();
    broken->setQuestion(QStringLiteral("typed after the failure"));
    // The failed read protects the draft too: the text typed into the broken panel is not saved
    // over the kept question.
    EXPECT_EQ(draftBytes(), QByteArray("kept question"));
    EXPECT_FALSE(broken->canSend());
    // send() itself refuses as well, so a caller that skips canSend() starts nothing.
    broken->send();
    EXPECT_FALSE(broken->requesting());
}

TEST_F(Conversation, AFailedRequestGivesTheQuestionBack) {
    std::unique_ptr<FollowUpConversation> conversation = open();
    // The service gives up with its own text, which is shown unchanged.
    sim::AISim::Shape refused;
    refused.fault = sim::AISim::Shape::Fault::errorEvent;
    refused.error = QStringLiteral("Answers are switched off.");
    ai.setShape(refused);
    conversation->setQuestion(QStringLiteral("  What is a spindle? "));
    conversation->send();
    ASSERT_TRUE(answered(*conversation));
    // The question comes back trimmed, as it was submitted, without the spaces that were typed
    // around it.
    EXPECT_EQ(conversation->question(), QStringLiteral("What is a spindle?"));
    EXPECT_EQ(conversation->status(), QStringLiteral("Answers are switched off."));
    EXPECT_TRUE(conversation->turns().isEmpty());
    EXPECT_EQ(draftBytes(), QByteArray("What is a spindle?"));
    // A new send clears the line.
    ai.setShape({});
    // Nothing is typed again: the question that was given back is sent as it stands.
    conversation->send();
    // Checked before the answer is awaited, so it is send() that clears the old message and not
    // the success.
    EXPECT_EQ(conversation->status(), QString());
    ASSERT_TRUE(answered(*conversation));
    EXPECT_EQ(conversation->turns().size(), 1);
}

TEST_F(Conversation, ClosingMidStreamStoresNothingAndTheQuestionComesBack) {
    slowStreams();
    std::unique_ptr<FollowUpConversation> conversation = open();
    conversation->setQuestion(QStringLiteral("What is mitosis?"));
    conversation->send();
    // Part of the answer has to be on show before closing, or the test would not be in the middle
    // of a stream.
    ASSERT_TRUE(waitUntil([&] { return !conversation->streamingText().isEmpty(); }));
    EXPECT_TRUE(conversation->close());
    EXPECT_FALSE(conversation->requesting());
    conversation.reset();
    // Real time for the rest of the slowed stream to arrive, so an answer still being followed
    // after the panel is gone would be written by now.
    letRealTimePass(1500);
    EXPECT_FALSE(QFile::exists(followUps.conversationFile(biology.id)));
    std::unique_ptr<FollowUpConversation> next = open();
    // Comes from the draft file, where send() left the question until its turn is stored.
    EXPECT_EQ(next->question(), QStringLiteral("What is mitosis?"));
    EXPECT_EQ(next->status(), QString());
    EXPECT_TRUE(next->turns().isEmpty());
}

TEST_F(Conversation, AFailedStoreKeepsTheTurnAndTheQuestion) {
    slowStreams(20);
    std::unique_ptr<FollowUpConversation> conversation = open();
    conversation->setQuestion(QStringLiteral("What is mitosis?"));
    conversation->send();
    // Has to follow send() and precede the answer's end. No events are handled in between, so the
    // slowed stream cannot finish first.
    corruptConversationFile(); // the answer cannot be appended
    ASSERT_TRUE(answered(*conversation));
    ASSERT_TRUE(conversation->unsaved());
    // A turn whose file could not be written is not listed; it is held aside until persistAnswer()
    // succeeds.
    EXPECT_TRUE(conversation->turns().isEmpty());
    EXPECT_TRUE(conversation->status().startsWith(
        QStringLiteral("Couldn’t save the follow-up conversation: ")))
        << conversation->status().toStdString();
    conversation->setQuestion(QStringLiteral("next"));
    // A new question has to wait while a turn is unsaved, so the held turn cannot be pushed out by
    // the next answer.
    EXPECT_FALSE(conversation->canSend());
    conversation->setQuestion(QString());

    // Closing tries once more; its failure is reported and the panel stays once.
    EXPECT_FALSE(conversation->close());
    EXPECT_FALSE(conversation->status().isEmpty());
    // The draft holds the question of the unsaved turn, not "next" or the emptied field, so it can
    // still be asked again if the answer is lost.
    EXPECT_EQ(draftBytes(), QByteArray("What is mitosis?"));
    // The second attempt lets the panel go even though the file still cannot be written; otherwise
    // it could never be closed.
    EXPECT_TRUE(conversation->close());

    // Once the file can be written, retrying stores the turn once and empties the draft.
    ASSERT_TRUE(QFile::remove(followUps.conversationFile(biology.id)));
    // Writes the held answer without asking the service again.
    conversation->persistAnswer();
    EXPECT_FALSE(conversation->unsaved());
    EXPECT_EQ(conversation->status(), QString());
    ASSERT_EQ(conversation->turns().size(), 1);
    EXPECT_EQ(draftBytes(), QByteArray());
    EXPECT_EQ(open()->question(), QString());
}

TEST_F(Conversation, ATurnStoredButNotClearedFromTheDraftIsNotDuplicated) {
    slowStreams(20);
    std::unique_ptr<FollowUpConversation> conversation = open();
    conversation->setQuestion(QStringLiteral("What is mitosis?"));
    conversation->send();
    // A folder where the draft file should be: emptying the draft fails.
    ASSERT_TRUE(QFile::remove(followUps.draftFile(biology.id)));
    // The entry inside keeps the folder from being empty, so it cannot be removed as an empty one
    // to make room for the file.
    ASSERT_TRUE(QDir().mkpath(followUps.draftFile(biology.id) + QStringLiteral("/x")));
    ASSERT_TRUE(answered(*conversation));
    ASSERT_TRUE(conversation->unsaved());
    // Storing has two steps, the turn first and the emptied draft second. Here the first
    // succeeded, so the turn is listed although unsaved() is true; in the test above the first one
    // failed and the list was empty.
    EXPECT_EQ(conversation->turns().size(), 1);

    ASSERT_TRUE(QDir(followUps.draftFile(biology.id)).removeRecursively());
    // Only the second step is still due. Appending again would leave two turns in the file, which
    // the counts below rule out.
    conversation->persistAnswer();
    EXPECT_FALSE(conversation->unsaved());
    EXPECT_EQ(conversation->turns().size(), 1);
    EXPECT_EQ(followUps.load(biology.id)->size(), 1);
    EXPECT_EQ(draftBytes(), QByteArray());
}

// A source that would not read back is never written: the file on disk holds the others, and
// the conversation reads with every turn.
TEST_F(Conversation, ASourceThatWouldNotReadBackIsNotStored) {
    const FollowUpCitation good{QStringLiteral("https://example.org/cells"),
                                QStringLiteral("Cells")};
    // The first and last sources are good and the three between them are not, so the test also
    // shows that a bad one does not end the list and that the order is kept.
    FollowUpTurn turn{QUuid::createUuid(),
                      QStringLiteral("What is mitosis?"),
                      QStringLiteral("Division."),
                      {good,
                       {QString(), QStringLiteral("no address")},
                       {QStringLiteral("https://a b/"), QStringLiteral("a space in the host")},
                       {QStringLiteral("http://[::1"), QStringLiteral("an open bracket")},
                       {QStringLiteral("https://example.org/mitosis"), QStringLiteral("Mitosis")}},
                      Date{795003000.0}};
    // The result is the conversation as stored, so the turn in it already lacks the sources that
    // were refused.
    const RecordResult<QList<FollowUpTurn>> written = followUps.append(turn, biology.id);
    ASSERT_TRUE(written.ok());
    const QList<FollowUpCitation> kept{good, turn.citations[4]};
    ASSERT_EQ(written->size(), 1);
    EXPECT_EQ(written->first().citations, kept);

    // Reads the raw file instead of using load(), which leaves out unreadable sources itself and
    // would hide any that had been written.
    const QJsonArray stored =
        QJsonDocument::fromJson(fileBytes(followUps.conversationFile(biology.id))).array();
    ASSERT_EQ(stored.size(), 1);
    QStringList addresses;
    for (const QJsonValue& citation : stored[0][u"citations"].toArray())
        addresses << citation[u"url"].toString();
    EXPECT_EQ(addresses, (QStringList{"https://example.org/cells", "https://example.org/mitosis"}));

    std::unique_ptr<FollowUpConversation> conversation = open();
    EXPECT_TRUE(conversation->loaded());
    EXPECT_FALSE(conversation->readFailed());
    ASSERT_EQ(conversation->turns().size(), 1);
    EXPECT_EQ(conversation->turns()[0].citations, kept);
}

// A file holding sources this build cannot read (another program's, an older build's) shows
// its conversation without them, and the next answer leaves them in the file as they were.
TEST_F(Conversation, ASourceThatDoesNotReadIsLeftOutOfViewAlone) {
    // Seven sources, of which the first and the last can be read. The others fail in different
    // ways: a space in the host, a number as address, a bare string, no address, and a good
    // address whose title is a number.
    const QByteArray first =
        R"({"id":"0B0E0D9A-7E5F-4D1C-9A51-3F0E7D6B2C11","question":"Why?","answer":"Because.",)"
        R"("citations":[{"url":"https://example.org/a","title":"A"},)"
        R"({"url":"https://a b/","title":"space"},{"url":3,"title":"number"},"text",)"
        R"({"title":"no address"},{"url":"https://example.org/b","title":7},)"
        R"({"url":"https://example.org/c","title":"C"}],"sentAt":795003000})";
    // Has no "sentAt": a turn without a time must still read.
    const QByteArray second =
        R"({"id":"5C1B3E2A-9D8F-4A6B-8C7D-1E2F3A4B5C6D","question":"How?","answer":"So.",)"
        R"("citations":[]})";
    QDir().mkpath(followUps.folder());
    QFile file(followUps.conversationFile(biology.id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[" + first + "," + second + "]");
    file.close();

    std::unique_ptr<FollowUpConversation> conversation = open();
    EXPECT_TRUE(conversation->loaded());
    EXPECT_FALSE(conversation->readFailed());
    EXPECT_EQ(conversation->status(), QString());
    ASSERT_EQ(conversation->turns().size(), 2);
    // One faulty source costs only itself; the turn and its good sources stay.
    EXPECT_EQ(
        conversation->turns()[0].citations,
        (QList<FollowUpCitation>{{"https://example.org/a", "A"}, {"https://example.org/c", "C"}}));
    EXPECT_EQ(conversation->turns()[1].question, QStringLiteral("How?"));

    // The next answer is added; the turns before it stay in the file exactly as they were.
    conversation->setQuestion(QStringLiteral("And then?"));
    conversation->send();
    ASSERT_TRUE(answered(*conversation));
    ASSERT_FALSE(conversation->unsaved());
    EXPECT_EQ(conversation->turns().size(), 3);
    const QJsonArray stored =
        QJsonDocument::fromJson(fileBytes(followUps.conversationFile(biology.id))).array();
    ASSERT_EQ(stored.size(), 3);
    // Compared as parsed JSON, so spacing and the order of keys may change, but the five
    // unreadable sources must still be there.
    EXPECT_EQ(stored[0], QJsonDocument::fromJson(first).object());
    EXPECT_EQ(stored[1], QJsonDocument::fromJson(second).object());
    const RecordResult<QList<FollowUpTurn>> again = followUps.load(biology.id);
    ASSERT_TRUE(again.ok());
    // What the open panel shows and what a new reading of the file gives are the same, with the
    // unreadable sources left out of both.
    EXPECT_EQ(*again, conversation->turns());
}

// An answer longer than any reply could bring (another program's file, a damaged one) is shown,
// and sent back as context, cut to the cap on a reply's body, never inside a character; the
// file keeps it whole, also when the next answer is added.
TEST_F(Conversation, AStoredAnswerLongerThanAnyReplyIsShownCutAndKeptWhole) {
    const qsizetype cap = FollowUpConversation::longestAnswer;
    // One character, but two QChars: a surrogate pair, which must not be cut in half.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        const char* what;
        QString answer;
        qsizetype shown;
    } cases[] = {
        {"exactly the cap", QString(cap, QLatin1Char('a')), cap},
        {"one past the cap", QString(cap + 1, QLatin1Char('a')), cap},
        {"a pair across the cap", QString(cap - 1, QLatin1Char('a')) + pair + "b", cap - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove() also returns false when there is no file, as in the first round, so its absence
        // is accepted too.
        ASSERT_TRUE(QFile::remove(followUps.conversationFile(biology.id)) ||
                    !QFile::exists(followUps.conversationFile(biology.id)));
        const FollowUpTurn longOne{
            QUuid::createUuid(), QStringLiteral("Tell me everything."), c.answer, {}, std::nullopt};
        const FollowUpTurn shortOne{QUuid::createUuid(),
                                    QStringLiteral("And briefly?"),
                                    QStringLiteral("Cells divide."),
                                    {},
                                    std::nullopt};
        ASSERT_TRUE(followUps.append(longOne, biology.id).ok());
        ASSERT_TRUE(followUps.append(shortOne, biology.id).ok());
        const QByteArray before = fileBytes(followUps.conversationFile(biology.id));

        std::unique_ptr<FollowUpConversation> conversation = open();
        ASSERT_TRUE(conversation->loaded());
        ASSERT_EQ(conversation->turns().size(), 2);
        EXPECT_EQ(conversation->turns()[0].answer.size(), c.shown);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two texts as long as the
        // cap.
        EXPECT_TRUE(conversation->turns()[0].answer == QStringView(c.answer).left(c.shown));
        // At exactly the cap nothing is lost, so the answer is not marked as cut; one QChar more
        // and it is.
        EXPECT_EQ(conversation->answerCut(0), c.shown < c.answer.size());
        EXPECT_EQ(conversation->turns()[1], shortOne);
        EXPECT_FALSE(conversation->answerCut(1));
        // Opening cuts only what is shown; the file must stay the same byte for byte.
        EXPECT_EQ(fileBytes(followUps.conversationFile(biology.id)), before);
    }

    // The next answer is added to the file, which still holds the long one whole.
    std::unique_ptr<FollowUpConversation> conversation = open();
    // The file left by the last round is used, so the long answer here is the one with the pair
    // across the cap.
    conversation->setQuestion(QStringLiteral("One more?"));
    conversation->send();
    ASSERT_TRUE(answered(*conversation));
    ASSERT_FALSE(conversation->unsaved()) << conversation->status().toStdString();
    ASSERT_EQ(conversation->turns().size(), 3);
    // The list is built anew once the third turn is stored, and the long answer must be cut at the
    // same place as before.
    EXPECT_EQ(conversation->turns()[0].answer.size(), cap - 1);
    EXPECT_TRUE(conversation->answerCut(0));
    EXPECT_FALSE(conversation->answerCut(2));
    const QJsonArray stored =
        QJsonDocument::fromJson(fileBytes(followUps.conversationFile(biology.id))).array();
    ASSERT_EQ(stored.size(), 3);
    // Adding a turn must not write the shortened text back: the stored answer still has its pair
    // and the letter after it.
    EXPECT_EQ(stored[0][u"answer"].toString(), cases[2].answer);
}

} // namespace
