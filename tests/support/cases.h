// Tables of cases: the name GoogleTest gives each row of a parameterized
// suite, taken from the row's own `label` (letters and digits only).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vt {

// Passed as the last argument of INSTANTIATE_TEST_SUITE_P.
struct RowLabel {
    template <typename Row> std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        return std::string(info.param.label);
    }
};

} // namespace vt
