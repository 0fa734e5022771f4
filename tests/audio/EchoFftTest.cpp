#include "audio/EchoFft.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {
std::vector<float> noise(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> samples(count);
    for (float& s : samples)
        s = normal(random);
    return samples;
}
} // namespace

// Every radix (2, 3, 4, 5) and their mixtures, and every length the echo path plans (the
// suppressor's 384, the room match's 4096 and 6144, the delay search's 16384), against the plain
// sum of the transform (at every bin of the short ones, at 40 bins spread over the long ones).
TEST(EchoFft, MatchesTheDefinitionForEveryLengthItPlans) {
    for (int n : {2, 4, 6, 10, 24, 30, 320, 384, 512, 600, 4096, 6144, 8192, 16384}) {
        SCOPED_TRACE(n);
        parvane_fft* plan = parvane_fft_create(n);
        ASSERT_NE(plan, nullptr);
        const auto x = noise(std::size_t(n), unsigned(n));
        std::vector<float> re(std::size_t(n / 2 + 1)), im(re.size());
        std::vector<float> back(std::size_t(n), 0.0f);
        parvane_fft_forward(plan, x.data(), re.data(), im.data());
        double largest = 0, error = 0;
        const int every = n > 640 ? n / 80 : 1;
        for (int k = 0; k <= n / 2; k += (k + every > n / 2 && k != n / 2) ? n / 2 - k : every) {
            std::complex<double> sum;
            for (int t = 0; t < n; ++t)
                sum += double(x[std::size_t(t)]) * std::polar(1.0, -2 * M_PI * k * t / n);
            largest = std::max(largest, std::abs(sum));
            error = std::max(error, std::abs(sum - std::complex<double>(re[std::size_t(k)],
                                                                        im[std::size_t(k)])));
        }
        EXPECT_LT(error, 1e-5 * largest);
        parvane_fft_inverse(plan, re.data(), im.data(), back.data());
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR(back[std::size_t(t)], x[std::size_t(t)], 1e-5f) << t;
        parvane_fft_destroy(plan);
    }
}

TEST(EchoFft, RefusesLengthsItCannotPlan) {
    for (int n : {0, 1, -4, 7, 14, 22, 98})
        EXPECT_EQ(parvane_fft_create(n), nullptr) << n;
    parvane_fft_destroy(nullptr);
}
