// A record moved to recently deleted while a session keeps recording into it stays deleted:
// the session's next caption is merged into the stored record, whose deletion wins.
#include "HistoryFixture.h"
#include "engine/SessionRequest.h"

#include <gtest/gtest.h>

namespace parvane::testing {
namespace {

TEST_F(HistoryFixture, DeletionDuringAContinuedSessionIsNotUndoneByTheNextCaption) {
    SessionRequest request;
    request.label = QString::fromUtf8("英式英语 → 简体中文");
    const Lesson lesson =
        write(QStringLiteral("Maths"), at(2026, 3, 16, 9),
              {line(QStringLiteral("First."), QString::fromUtf8("第一。"), at(2026, 3, 16, 9))});
    model->store().reload();
    model->prepareRecording(lesson);
    model->acceptCaption(
        line(QStringLiteral("Second."), QString::fromUtf8("第二。"), at(2026, 3, 18, 10)), request);
    model->store().updateDeletion(model->lessons().first(), at(2026, 3, 18, 10, 1));
    ASSERT_TRUE(model->saveError().isEmpty());
    model->acceptCaption(
        line(QStringLiteral("Third."), QString::fromUtf8("第三。"), at(2026, 3, 18, 10, 2)),
        request);
    model->store().reload();
    ASSERT_EQ(model->lessons().size(), 1);
    const Lesson stored = model->lessons().first();
    EXPECT_EQ(stored.id, lesson.id);
    EXPECT_EQ(stored.captionCount(), 3);
    ASSERT_TRUE(stored.deletedAt);
    EXPECT_EQ(*stored.deletedAt, at(2026, 3, 18, 10, 1));
}

} // namespace
} // namespace parvane::testing
