#pragma once

#include <cstddef>

// Files of resources/ compiled in as bytes at build time (cmake/EmbedFile.cmake).
// Each size counts the file's bytes only; no NUL follows them.

extern const unsigned char g_abPhraselloXrc[];
extern const std::size_t g_cbPhraselloXrc;

extern const unsigned char g_abIcon16Png[];
extern const std::size_t g_cbIcon16Png;
extern const unsigned char g_abIcon32Png[];
extern const std::size_t g_cbIcon32Png;
extern const unsigned char g_abIcon48Png[];
extern const std::size_t g_cbIcon48Png;
