#pragma once

#include "core/Fd.h"

#include <QByteArray>

#include <cerrno>

// The hidden temporary files a copy writes before renaming into place, and the
// sweep for those a hard stop left behind.
namespace FileCopy {

inline constexpr int kNameAttempts = 100;

// Names of temporary files carry this machine's tag, so a stale one is only
// ever judged by a process that could be holding it.
const QByteArray &tempPrefix();

// Six random letters or digits, the part of a temporary name that varies.
QByteArray randomTag();

// A hidden name in the destination folder, removed unless it was renamed into place.
class TempName
{
public:
    explicit TempName(const Fd &folder) : m_folder(folder) {}
    ~TempName()
    {
        if (!m_name.isEmpty())
            ::unlinkat(m_folder.get(), m_name.constData(), 0); // best effort; already failing
    }
    TempName(const TempName &) = delete;
    TempName &operator=(const TempName &) = delete;

    const char *get() const { return m_name.constData(); }
    void release() { m_name.clear(); }

    // Calls create(name) with fresh random names until one is not taken.
    template <typename Create> bool claim(Create create)
    {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            QByteArray name = tempPrefix() + randomTag();
            if (create(name.constData())) {
                m_name = std::move(name);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

private:
    const Fd &m_folder;
    QByteArray m_name;
};

// A hard stop (power loss, SIGKILL) leaves a named temporary file where the
// file system has no O_TMPFILE, or the folder of a name probe. Removes those in
// `folder` (an open descriptor of `folderPath`) made on this machine whose
// lock nobody holds.
void removeStaleTemps(int folder, const QByteArray &folderPath);

} // namespace FileCopy
