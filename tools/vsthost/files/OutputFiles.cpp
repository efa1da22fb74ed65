#include "vsthost/files/OutputFiles.h"

namespace VstHost {

void commitTogether(std::span<OutputFile* const> files)
{
    for (OutputFile* pFile : files)
        if (pFile)
            pFile->finishWriting();
    // A failure fails the file that met it; every other file's destructor undoes its own moves.
    for (OutputFile* pFile : files) {
        std::string why;
        if (pFile && !pFile->moveOldAside(why)) {
            for (OutputFile* pOther : files)
                if (pOther)
                    pOther->undoMoves();
            pFile->fail("the old file could not be replaced (" + why + ")");
        }
    }
    for (OutputFile* pFile : files) {
        std::string why;
        if (pFile && !pFile->moveNewInPlace(why)) {
            for (OutputFile* pOther : files)
                if (pOther)
                    pOther->undoMoves();
            pFile->fail("the new file could not be put in place (" + why + ")");
        }
    }
    for (OutputFile* pFile : files)
        if (pFile)
            pFile->keepNew();
}

}  // namespace VstHost
