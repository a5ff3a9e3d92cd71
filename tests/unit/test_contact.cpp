// The surfaces the contact rules give, and the sub-step count of a frame.
#include "PI/wld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct SurfaceCase {
    const char* what;
    bool wheel;
    dReal axle[3];
    float spin;
    dReal normal[3];
    int mode;
    double mu, mu2, slip1, slip2;
};

TEST(ContactSurface, TreadSideAndPlainContacts)
{
    const int tread = 0x331B, plain = 0x3018;
    // The spin 0.04 row traces the formula: slip1 = 0.02 * (0.032 + 0.00032) = 0.0006464 and slip2
    // is twice that. At spin 0.037 the same formula gives about 0.000597, so that row expects the
    // 0.0006 and 0.0012 of the standing wheel instead.
    const SurfaceCase cases[] = {
        {"upright wheel standing on flat ground", true, {0, 1, 0}, 0.0f, {0, 0, 1}, tread, 15, 45, 0.0006, 0.0012},
        {"spinning at 10 rad/s: s = 28", true, {0, 1, 0}, 10.0f, {0, 0, 1}, tread, 15, 45, 0.56, 1.12},
        {"slowly turning, s just below 0.03", true, {0, 1, 0}, 0.037f, {0, 0, 1}, tread, 15, 45, 0.0006, 0.0012},
        {"s just above 0.03 follows the formula", true, {0, -1, 0}, 0.04f, {0, 0, 1}, tread, 15, 45,
         0.02 * (0.8 * 0.04 + 0.2 * 0.04 * 0.04), 0.04 * (0.8 * 0.04 + 0.2 * 0.04 * 0.04)},
        {"tilted axle, still a tread contact", true, {0, 0.916515, 0.4}, 0.0f, {0, 0, 1}, tread, 15, 45, 0.0006, 0.0012},
        {"wheel lying flat on its face", true, {0, 0, 1}, 5.0f, {0, 0, 1}, plain, 0.4, 0, 0, 0},
        {"wheel face against a wall", true, {0, 1, 0}, 5.0f, {0, -1, 0}, plain, 0.2, 0, 0, 0},
        {"no wheel", false, {0, 0, 0}, 0.0f, {0, 0, 1}, plain, 10, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Value-initialised so each case starts from a zeroed contact and only its normal is set.
        dContact contact{};
        for (int k = 0; k < 3; ++k)
            contact.geom.normal[k] = c.normal[k];
        // A null axle is how the no-wheel case reaches contact_setSurface.
        contact_setSurface(&contact, c.wheel ? c.axle : nullptr, c.spin);
        EXPECT_EQ(contact.surface.mode, c.mode) << c.what;
        EXPECT_DOUBLE_EQ(contact.surface.soft_erp, 0.5) << c.what;
        EXPECT_DOUBLE_EQ(contact.surface.soft_cfm, 0.03) << c.what;
        EXPECT_NEAR(contact.surface.mu, c.mu, 1e-9) << c.what;
        // Plain rows carry no meaningful mu2 or slips, so those fields and fdir1 are checked only
        // for tread contacts.
        if (c.mode == tread) {
            EXPECT_NEAR(contact.surface.mu2, c.mu2, 1e-9) << c.what;
            EXPECT_NEAR(contact.surface.slip1, c.slip1, 1e-6) << c.what;
            EXPECT_NEAR(contact.surface.slip2, c.slip2, 1e-6) << c.what;
            // The rolling direction: unit, across both the normal and the axle.
            const dReal* f = contact.fdir1;
            // For the upright wheel, axle (0,1,0) and normal (0,0,1), these three checks leave
            // only (±1,0,0).
            EXPECT_NEAR(std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]), 1.0, 1e-9) << c.what;
            EXPECT_NEAR(f[0] * c.normal[0] + f[1] * c.normal[1] + f[2] * c.normal[2], 0.0, 1e-9) << c.what;
            EXPECT_NEAR(f[0] * c.axle[0] + f[1] * c.axle[1] + f[2] * c.axle[2], 0.0, 1e-9) << c.what;
        }
    }
}

TEST(WorldStep, SubStepsCoverTheFrame)
{
    const struct {
        float dt;
        int substeps;
    } cases[] = {{1.0f / 60.0f, 2}, {0.009f, 1}, {0.0091f, 2}, {1.0f / 30.0f, 4}, {0.0f, 0}, {-0.01f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(wld_substeps(c.dt), c.substeps) << c.dt;
}

} // namespace
