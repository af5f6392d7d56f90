#pragma once

// The bodies of the fuzz targets, callable without libFuzzer: each returns 0
// and throws fuzz::PropertyFailure when a property does not hold.

#include <cstddef>
#include <cstdint>

int fuzzCatalogue(const std::uint8_t* data, std::size_t size);
int fuzzConfig(const std::uint8_t* data, std::size_t size);
int fuzzSiteNames(const std::uint8_t* data, std::size_t size);
int fuzzForm(const std::uint8_t* data, std::size_t size);
int fuzzReadCmd(const std::uint8_t* data, std::size_t size);
int fuzzQuote(const std::uint8_t* data, std::size_t size);
