// Readable parameterised tests: a gtest name made from a case's own label, and a
// one-line print of the case record for the failure message.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "rip/platform/windef.h"

namespace kavritest {

// 'caseName()' - The label as a gtest name: letters and digits kept, anything else '_'.
inline std::string caseName(std::string_view label)
{
    std::string n(label.empty() ? std::string_view("unnamed") : label);
    for (char &ch : n)
        if (!std::isalnum((unsigned char)ch))
            ch = '_';
    return n;
}

// Name generator for INSTANTIATE_TEST_SUITE_P over case records with a `name` label.
struct LabelName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        return caseName(info.param.name);
    }
};

/*
 * Writes a case record as  "label" {field=value, ...}  on one line, for a PrintTo:
 *   CaseLine(os, c.name)("mode", c.mode).hex("flags", c.flags).span("marked", c.from, c.to);
 * Values go through gtest's own printer, so strings are quoted and containers listed.
 */
class CaseLine {
public:
    CaseLine(std::ostream *os, std::string_view label) : os_(os) { *os_ << '"' << label << '"'; }
    ~CaseLine()
    {
        if (!first_)
            *os_ << '}';
    }
    CaseLine(const CaseLine &) = delete;
    CaseLine &operator=(const CaseLine &) = delete;

    template <class T>
    CaseLine &operator()(const char *field, const T &value)
    {
        return raw(field, ::testing::PrintToString(value));
    }
    // Rectangles as (left,top)-(right,bottom) in place of their bytes.
    CaseLine &operator()(const char *field, const std::vector<RECTL> &rects)
    {
        start(field) << '{';
        for (size_t i = 0; i < rects.size(); i++)
            *os_ << (i ? ", (" : " (") << rects[i].left << ',' << rects[i].top << ")-(" << rects[i].right << ','
                 << rects[i].bottom << ')';
        *os_ << (rects.empty() ? "}" : " }");
        return *this;
    }
    // Flag and format words read best in hexadecimal.
    CaseLine &hex(const char *field, unsigned long value)
    {
        start(field) << "0x" << std::hex << std::uppercase << value << std::dec << std::nouppercase;
        return *this;
    }
    // A half-open range of columns or lines, [from, to).
    CaseLine &span(const char *field, unsigned long from, unsigned long to)
    {
        start(field) << '[' << from << ", " << to << ')';
        return *this;
    }
    // A value already written out.
    CaseLine &raw(const char *field, std::string_view text)
    {
        start(field) << text;
        return *this;
    }

private:
    std::ostream &start(const char *field)
    {
        *os_ << (first_ ? " {" : ", ") << field << '=';
        first_ = false;
        return *os_;
    }

    std::ostream *os_;
    bool first_ = true;
};

} // namespace kavritest
