#pragma once

// Product information for the About box and the Help menu. The three web addresses
// all live on the maker's site, whose host is g_pszMakerHost.

extern const char* const g_pszProductTitle;
extern const char* const g_pszProductVersion;
extern const char* const g_pszProductUrl; // the product page
extern const char* const g_pszProductUrlLabel;

extern const char* const g_pszMakerHost;
extern const char* const g_pszHomeUrl;   // the maker's home page
extern const char* const g_pszManualUrl; // the online manual
