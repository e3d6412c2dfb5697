#include "app/product.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace
{

// The addresses are joined at compile time, so the host is written only once.
template <std::size_t N, std::size_t M>
constexpr std::array<char, N + M - 1> Join(const std::array<char, N>& head,
                                           const std::array<char, M>& tail)
{
    std::array<char, N + M - 1> joined{};
    std::copy_n(head.begin(), N - 1, joined.begin());
    std::copy_n(tail.begin(), M, joined.begin() + (N - 1));
    return joined;
}

// The build sets the host (PHRASELLO_MAKER_HOST) and names the desktop files after it.
constexpr auto s_host = std::to_array(PHRASELLO_MAKER_HOST);
constexpr auto s_homeUrl = Join(std::to_array("http://"), s_host);
constexpr auto s_productUrl = Join(s_homeUrl, std::to_array("/products/phrasello"));
constexpr auto s_manualUrl = Join(s_productUrl, std::to_array("/help.html"));

} // namespace

const char* const g_pszProductTitle = "Tandrel Musician's Phrasello";
const char* const g_pszProductVersion = "v1.41";
const char* const g_pszProductUrl = s_productUrl.data();
const char* const g_pszProductUrlLabel = "Phrasello Website";

const char* const g_pszMakerHost = s_host.data();
const char* const g_pszHomeUrl = s_homeUrl.data();
const char* const g_pszManualUrl = s_manualUrl.data();
