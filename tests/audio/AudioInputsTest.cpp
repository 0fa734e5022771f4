/*
 * Checks, on values built in place, how a list of audio inputs is ordered, which text an input
 * failure gives, and when a choice of sources counts as having an input.
 */
#include "audio/AudioInputs.h"

#include "audio/AudioInputIssue.h"
#include "audio/CaptureOptions.h"

#include <gtest/gtest.h>

using namespace parvane;

TEST(AudioInputs, SortsNamesAsAFileManagerDoes) {
    QList<AudioInputDevice> devices = {{"a", "USB Audio 10", 1},
                                       {"b", "Built-in Microphone", 2},
                                       {"c", "USB Audio 2", 3},
                                       {"d", "USB Audio 2", 4}};
    AudioInputs::sortByName(devices);
    QStringList order;
    for (const auto& d : devices)
        order << d.id;
    EXPECT_EQ(order, QStringList({"b", "c", "d", "a"})); // equal names keep their order

    // Digits compare by value and case does not decide: 010 counts as 10 and lands after 9 and 9b,
    // while the bare "mic" comes before every longer name.
    QList<AudioInputDevice> more = {
        {"1", "mic 010", 0}, {"2", "Mic 9", 0}, {"3", "mic", 0}, {"4", "Mic 9b", 0}};
    AudioInputs::sortByName(more);
    order.clear();
    for (const auto& d : more)
        order << d.id;
    EXPECT_EQ(order, QStringList({"3", "2", "4", "1"}));
}

TEST(AudioInputIssue, DescribesEachCase) {
    EXPECT_EQ(AudioInputIssue::system(1970171760).description(),
              "无法采集电脑声音（代码 1970171760）。请检查系统录音权限和音频输出。");
    // A negative code keeps its sign in the text.
    EXPECT_EQ(AudioInputIssue::system(-6).description(),
              "无法采集电脑声音（代码 -6）。请检查系统录音权限和音频输出。");
    EXPECT_EQ(AudioInputIssue::unavailable().description(), "请至少选择一个音频来源。");
    EXPECT_EQ(AudioInputIssue::device().description(), "所选麦克风不可用，请重新选择。");
}

TEST(CaptureOptions, HasInputWhenEitherSourceIsChosen) {
    // A device id alone is no input, only the two flags count; the id still matters when two
    // options are compared.
    EXPECT_FALSE((CaptureOptions{false, false, "x"}.hasInput()));
    EXPECT_TRUE((CaptureOptions{true, false, ""}.hasInput()));
    EXPECT_TRUE((CaptureOptions{false, true, ""}.hasInput()));
    EXPECT_NE((CaptureOptions{true, true, "a"}), (CaptureOptions{true, true, "b"}));
}
