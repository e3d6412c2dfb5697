// Collects what is written to stderr while in scope, by this process and the libraries in it.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_nSaved = dup(STDERR_FILENO);
        m_pFile = std::tmpfile();
        dup2(fileno(m_pFile), STDERR_FILENO);
    }
    ~StderrCapture() { Stop(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Puts stderr back and returns what was written.
    std::string Stop()
    {
        if (m_nSaved >= 0)
        {
            m_text = SoFar();
            dup2(m_nSaved, STDERR_FILENO);
            close(m_nSaved);
            m_nSaved = -1;
            std::fclose(m_pFile);
        }
        return m_text;
    }
    // What has been written so far; all of it once stopped.
    std::string SoFar() const
    {
        if (m_nSaved < 0)
            return m_text;
        std::fflush(stderr);
        std::string text;
        char szBuf[512];
        ssize_t n;
        for (off_t nAt = 0; (n = pread(fileno(m_pFile), szBuf, sizeof szBuf, nAt)) > 0; nAt += n)
            text.append(szBuf, std::size_t(n));
        return text;
    }
    // Puts stderr back and returns what was written, a line an element, without line ends.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        std::istringstream text(Stop());
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

private:
    int m_nSaved = -1;
    std::FILE* m_pFile = nullptr;
    std::string m_text;
};
