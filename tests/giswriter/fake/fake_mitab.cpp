// SPDX-License-Identifier: MIT
// A stand-in for the mitab module that records every call as one line of text, for checking
// what the TAB writer sends. FAKE_MITAB_VERSION sets the version it reports;
// FAKE_MITAB_NO_VERSION leaves mitab_c_getlibversion out; FAKE_MITAB_FAIL_CREATE makes
// mitab_c_create fail; FAKE_MITAB_FAIL_CLOSE reports a failure of mitab_c_close (a full disk).
#include "giswriter/mitab_api.h"

#include <cerrno>
#include <cstdio>
#include <string>

// FAKE_EXPORT gives each function C linkage and default visibility, so the functions keep their
// plain C names and stay visible outside the shared library.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef FAKE_MITAB_VERSION
// The version mitab_c_getlibversion returns unchanged when the build defines no other.
#define FAKE_MITAB_VERSION 1007000
#endif

namespace
{
// Holds one newline-terminated line per recorded call; fake_mitab_calls hands it out and
// fake_mitab_reset empties it.
std::string Calls;
// Dataset and Feature are never read or written; only their addresses are used, as the non-null
// handles from mitab_c_create and mitab_c_create_feature. Every feature therefore gets the same
// handle.
int Dataset = 0;
int Feature = 0;
// Set by the first mitab_c_close and never cleared, not even by fake_mitab_reset, so with
// FAKE_MITAB_FAIL_CLOSE the "disk full" message stays for the rest of the process.
bool Closed = false;

void Record(const std::string& Line)
{
    Calls += Line;
    Calls += '\n';
}

// %.17g prints enough digits to give back the same double, so 0.1 is logged as 0.10000000000000001
// and expected lines must use that text.
std::string Number(double Value)
{
    char Text[64];
    std::snprintf(Text, sizeof Text, "%.17g", Value);
    return Text;
}
} // namespace

FAKE_EXPORT const char* fake_mitab_calls()
{
    return Calls.c_str();
}

FAKE_EXPORT void fake_mitab_reset()
{
    // Only the log is cleared; the add_field counter and Closed keep their values.
    Calls.clear();
}

#ifndef FAKE_MITAB_NO_VERSION
FAKE_EXPORT int mitab_c_getlibversion()
{
    return FAKE_MITAB_VERSION;
}
#endif

FAKE_EXPORT const char* mitab_c_getlasterrormsg()
{
#if defined(FAKE_MITAB_FAIL_CREATE)
    return "fake failure";
#elif defined(FAKE_MITAB_FAIL_CLOSE)
    return Closed ? "disk full" : "";
#else
    return "";
#endif
}

FAKE_EXPORT mitab_handle mitab_c_create(const char* FileName, const char* mif_or_tab,
                                        const char* mif_projection, double north, double south,
                                        double east, double west)
{
    const std::string Name = FileName;
    // Only the part after the last '/' is logged, so lines do not depend on the temporary folder.
    // With no slash, npos + 1 wraps to 0 and the whole name is kept.
    Record("create " + Name.substr(Name.find_last_of('/') + 1) + " " + mif_or_tab + " [" +
           mif_projection + "] " + Number(north) + " " + Number(south) + " " + Number(east) + " " +
           Number(west));
#ifdef FAKE_MITAB_FAIL_CREATE
    return nullptr;
#else
    return &Dataset;
#endif
}

FAKE_EXPORT int mitab_c_set_charset(mitab_handle, const char* charset)
{
    Record(std::string("set_charset ") + charset);
    return 1;
}

FAKE_EXPORT int mitab_c_add_field(mitab_handle, const char* field_name, int field_type, int width,
                                  int precision, int indexed, int unique)
{
    // Static and never reset, so field indexes keep counting across datasets and resets. If a
    // first layer took 0 and 1, a second layer's first field gets 2.
    static int Next = 0;
    Record(std::string("add_field ") + field_name + " " + std::to_string(field_type) + " " +
           std::to_string(width) + " " + std::to_string(precision) + " " + std::to_string(indexed) +
           " " + std::to_string(unique));
    // Post-increment returns the count before this call: 0 for the first field, then 1.
    return Next++;
}

FAKE_EXPORT mitab_feature mitab_c_create_feature(mitab_handle, int feature_type)
{
    Record("create_feature " + std::to_string(feature_type));
    return &Feature;
}

FAKE_EXPORT void mitab_c_set_field(mitab_feature, int field_index, const char* value)
{
    // The value is bracketed so that an empty value or one with edge spaces shows up in the log.
    Record("set_field " + std::to_string(field_index) + " [" + value + "]");
}

FAKE_EXPORT void mitab_c_set_pen(mitab_feature, int width, int pattern, int color)
{
    char Text[64];
    // %06x writes the colour as six zero-padded hex digits: 255 becomes 0000ff.
    std::snprintf(Text, sizeof Text, "set_pen %d %d %06x", width, pattern, color);
    Record(Text);
}

FAKE_EXPORT void mitab_c_set_brush(mitab_feature, int fg_color, int bg_color, int pattern,
                                   int transparent)
{
    char Text[80];
    std::snprintf(Text, sizeof Text, "set_brush %06x %06x %d %d", fg_color, bg_color, pattern,
                  transparent);
    Record(Text);
}

FAKE_EXPORT void mitab_c_set_symbol(mitab_feature, int symbol_no, int symbol_size, int symbol_color)
{
    char Text[64];
    std::snprintf(Text, sizeof Text, "set_symbol %d %d %06x", symbol_no, symbol_size, symbol_color);
    Record(Text);
}

FAKE_EXPORT void mitab_c_set_points(mitab_feature, int part, int vertex_count, const double* x,
                                    const double* y)
{
    // Only the part, the count and the first vertex are logged, so tests see each part's size and
    // start but not its other coordinates.
    Record("set_points " + std::to_string(part) + " " + std::to_string(vertex_count) + " " +
           Number(x[0]) + " " + Number(y[0]));
}

FAKE_EXPORT int mitab_c_write_feature(mitab_handle, mitab_feature)
{
    Record("write_feature");
    return 1;
}

FAKE_EXPORT void mitab_c_destroy_feature(mitab_feature)
{
    Record("destroy_feature");
}

FAKE_EXPORT void mitab_c_close(mitab_handle)
{
    Record("close");
    Closed = true;
#ifdef FAKE_MITAB_FAIL_CLOSE
    // errno is left at ENOSPC after the close, so code that reads errno after mitab_c_close sees a
    // write failure to go with the "disk full" message.
    errno = ENOSPC; // as the failed write of the last records leaves it
#endif
}
