#include "vsthost/files/OutputFiles.h"

#include <algorithm>

namespace VstHost {

namespace {

void undoAll(std::span<OutputFile* const> files)
{
    for (OutputFile* pOther : files)
        if (pOther)
            pOther->undoMoves();
}

}  // namespace

void commitTogether(std::span<OutputFile* const> files)
{
    for (OutputFile* pFile : files)
        if (pFile)
            pFile->finishWriting();
    // One file alone goes in by its rename: nothing else could need its old file back.
    const bool bTogether = std::count_if(files.begin(), files.end(), [](OutputFile* p) { return p; }) > 1;
    // A failure fails the file that met it; every other file's destructor undoes its own steps.
    if (bTogether)
        for (OutputFile* pFile : files) {
            std::string why;
            if (pFile && !pFile->keepOld(why))
                pFile->fail("the old file could not be kept while the new one goes in (" + why + ")");
        }
    for (OutputFile* pFile : files) {
        std::string why;
        if (pFile && !pFile->moveNewInPlace(why)) {
            undoAll(files);
            pFile->fail("the new file could not be put in place (" + why + ")");
        }
    }
    for (OutputFile* pFile : files)
        if (pFile)
            pFile->keepNew();
}

}  // namespace VstHost
