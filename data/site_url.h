#pragma once

// What may be stored as a site's address. The address is handed to the
// desktop shell, which opens whatever it names with the program that the
// user's system gives its scheme: only a web address, shown as it is
// opened, may be taken.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"

inline constexpr std::size_t kLongestSiteUrl = 2048;  // bytes

// Why the address cannot be stored, as a sentence for the page; nothing when
// it can. An empty text is no address and always fits. Otherwise it starts
// with http:// or https:// (the scheme in any letter case), names a host
// (a name, an IPv4 address or a bracketed IPv6 one, with an optional port
// from 1 to 65535), carries no user name or password before the host (which
// would let an address show one site and open another), is at most
// kLongestSiteUrl bytes of valid UTF-8, and holds no blank, control,
// bidirectional or zero-width character.
std::optional<std::string> siteUrlProblem(std::string_view url);

// The text without the ASCII blanks at its ends, as an address pasted into
// a field often brings along.
std::string_view trimmedSiteUrl(std::string_view url);

// A default entry's address by its name without the blanks at its ends.
struct DefaultSiteUrl {
  std::string name;
  std::string url;
};
// The addresses of the entries that have one, in their order.
std::vector<DefaultSiteUrl> defaultSiteUrls(std::span<const oneTarget> defaults);

// What the page may offer an entry without an address: the address of the
// first default whose name equals the entry's, the blanks at both ends
// aside. Empty when the entry has an address or no default has its name.
std::string offeredSiteUrl(const oneTarget& entry, std::span<const DefaultSiteUrl> defaults);
