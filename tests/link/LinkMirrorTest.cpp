/*
 * Feeds hand-built replies to a TLinkMirror and checks both the state it holds afterwards and the
 * changes it tells its listener. Reply makes the input from a list of effects, one return value
 * and four return bytes, and the callback given to Check_Return_Data records what is told. Each
 * test builds its own mirror, so expected states count from a default one.
 */
#include "link/LinkMirror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

using E = TReplyEffect;
using C = TLinkChange;

// The copy writes all four bytes into ReturnData, zeros when the caller gives none.
TReplyDescription Reply(std::vector<E> effects, std::int32_t value = 0,
                        std::array<std::uint8_t, 4> data = {}) {
    TReplyDescription reply;
    reply.Effects = std::move(effects);
    reply.ReturnValue = value;
    std::copy(data.begin(), data.end(), reply.ReturnData);
    return reply;
}

TEST(LinkMirrorTest, EachEffectChangesItsValueAndTellsItsChange) {
    struct Case {
        const char* name;
        TReplyDescription reply;
        std::vector<C> changes;
        TLinkState state; // of a mirror that held nothing before
    };
    // Starts from a default state and sets just the fields a case expects to differ, so comparing
    // whole states also catches an effect that changes a wrong field.
    const auto with = [](auto set) {
        TLinkState state;
        set(state);
        return state;
    };
    const Case cases[] = {
        {"position", Reply({E::SetAbsolutPosition}, -1200), {C::Position}, with([](TLinkState& s) {
             s.AbsolutPosition = -1200;
         })},
        {"speed", Reply({E::SetCurrentSpeed}, 800), {C::Speed}, with([](TLinkState& s) {
             s.CurrentSpeed = 800;
         })},
        {"minimum and maximum speed, untold",
         Reply({E::SetCurrentMinSpeed, E::SetCurrentMaxSpeed}, 40),
         {},
         with([](TLinkState& s) { s.CurrentMinSpeed = s.CurrentMaxSpeed = 40; })},
        {"inputs",
         Reply({E::SetInputs}, 0, {0x05, 0x0F, 0x02, 0xEE}),
         {C::Inputs},
         with([](TLinkState& s) {
             // The first three return bytes become state, mask and wait in that order; the fourth,
             // 0xEE, must not show up in the state.
             s.StateInputs = 0x05;
             s.MaskInputs = 0x0F;
             s.WaitInputs = 0x02;
         })},
        {"relay on", Reply({E::SetRelayOn}), {C::Relay}, with([](TLinkState& s) {
             s.Relay = true;
         })},
        {"relay off", Reply({E::SetRelayOff}), {C::Relay}, TLinkState{}},
        {"status told", Reply({E::PostStatus}), {C::Status}, TLinkState{}},
        {"a result for the caller alone",
         Reply({E::ShowResult, E::ReportStatus}, 7),
         {},
         TLinkState{}},
    };
    // "relay off" expects a told change although the state stays at its default: a change means
    // the effect was applied, not that the value differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkMirror mirror;
        std::vector<C> changes;
        mirror.Check_Return_Data(c.reply, [&](C change) { changes.push_back(change); });
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(mirror.State(), c.state);
    }
}

TEST(LinkMirrorTest, AChangeIsToldOnceTheMirrorHoldsItAndNotBefore) {
    TLinkMirror mirror;
    mirror.SetStatusWord(0x1234);
    std::vector<std::pair<C, std::int32_t>> heard;
    mirror.Check_Return_Data(Reply({E::PostStatus, E::SetCurrentSpeed}, 300), [&](C change) {
        heard.emplace_back(change, mirror.State().CurrentSpeed);
    });
    // Effects are applied and told one by one: at Status the speed is still 0, and at Speed it
    // already reads 300.
    const std::vector<std::pair<C, std::int32_t>> expected = {{C::Status, 0}, {C::Speed, 300}};
    EXPECT_EQ(heard, expected);
    EXPECT_TRUE(mirror.PowerStep_Status_Received());
    EXPECT_EQ(mirror.powerStep_Status_Structure(), 0x1234);
    EXPECT_EQ(mirror.State().Status, 0x1234);
    EXPECT_EQ(mirror.CurrentSpeed(), 300);
}

TEST(LinkMirrorTest, MotorSettingsAreDecodedFromTheReturnBytes) {
    TLinkMirror mirror;
    const std::array<std::uint8_t, 4> data = {0x23, 0x51, 0x0A, 0x00};
    std::vector<C> changes;
    mirror.Check_Return_Data(Reply({E::UpdateMotorSettings}, 0, data),
                             [&](C change) { changes.push_back(change); });
    EXPECT_EQ(changes, std::vector<C>{C::MotorSettings});
    TZoltState expected;
    // The expected value comes from the same decoder, so this checks that the bytes arrive in the
    // right order.
    expected.UpdateControllerSettings(data[0], data[1], data[2], data[3]);
    EXPECT_EQ(mirror.MotorSettings(), expected);
    // Without this, a decoder that did nothing would pass, both sides being default.
    EXPECT_NE(mirror.MotorSettings(), TZoltState{});
}

TEST(LinkMirrorTest, StartsWithTheStationsVersionAndKeepsTheGrantedOne) {
    TLinkMirror mirror;
    EXPECT_EQ(mirror.ProtocolVersion(), CSVersion);
    EXPECT_FALSE(mirror.PowerStep_Status_Received());
    mirror.SetProtocolVersion(2);
    EXPECT_EQ(mirror.ProtocolVersion(), 2);
}

} // namespace
