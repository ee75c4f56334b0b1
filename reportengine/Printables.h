// The printable texts of the sampler's documents: a method, an instrument
// configuration and a post-run report, each read through its document class.
// A text that is not a document of its kind gives a short notice instead.
#pragma once

#include <string>

namespace hsreport {

std::wstring PrintableMethod(const std::wstring& xml);
std::wstring PrintableConfiguration(const std::wstring& xml);
std::wstring PrintablePostRunReport(const std::wstring& xml);

}  // namespace hsreport
