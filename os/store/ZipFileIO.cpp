/*
 * Lets minizip work on QFile by filling its table of I/O callbacks. Opening allocates a QFile,
 * whose pointer comes back as the stream in the other callbacks until closing deletes it. Qt's
 * negative results are translated on the way into zero bytes, -1 or a null stream.
 */
#include "os/store/ZipFileIO.h"

#include <QFile>
#include <QString>

namespace os::store::zipio {

namespace {

QFile* fileOf(voidpf stream) { return static_cast<QFile*>(stream); }

voidpf ZCALLBACK openFile(voidpf, const void* filename, int mode) {
    if (!filename)
        return nullptr;
    auto* file = new QFile(*static_cast<const QString*>(filename));
    QIODevice::OpenMode openMode;
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ)
        openMode = QIODevice::ReadOnly;
    else if (mode & ZLIB_FILEFUNC_MODE_EXISTING)
        openMode = QIODevice::ReadWrite;
    else
        openMode = QIODevice::WriteOnly | QIODevice::Truncate;
    bool opened = false;
    // The permissions apply when the file is created, so a new archive is open to its owner alone.
    if (openMode & QIODevice::Truncate)
        opened = file->open(openMode, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    else
        opened = file->open(openMode);
    if (!opened) {
        delete file;
        return nullptr;
    }
    return file;
}

uLong ZCALLBACK readFile(voidpf, voidpf stream, void* buf, uLong size) {
    const qint64 got = fileOf(stream)->read(static_cast<char*>(buf), qint64(size));
    return got < 0 ? 0 : uLong(got);
}

uLong ZCALLBACK writeFile(voidpf, voidpf stream, const void* buf, uLong size) {
    const qint64 put = fileOf(stream)->write(static_cast<const char*>(buf), qint64(size));
    return put < 0 ? 0 : uLong(put);
}

ZPOS64_T ZCALLBACK tellFile(voidpf, voidpf stream) {
    const qint64 pos = fileOf(stream)->pos();
    return pos < 0 ? ZPOS64_T(-1) : ZPOS64_T(pos);
}

// The offset arrives unsigned and is cast back to signed, so a wrapped negative one steps
// backwards: from the end of a 100-byte file, an offset of -22 leads to 78. A target before the
// start is refused.
long ZCALLBACK seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    QFile* file = fileOf(stream);
    qint64 target = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        target = qint64(offset);
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        target = file->pos() + qint64(offset);
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        target = file->size() + qint64(offset);
        break;
    default:
        return -1;
    }
    return target >= 0 && file->seek(target) ? 0 : -1;
}

int ZCALLBACK closeFile(voidpf, voidpf stream) {
    QFile* file = fileOf(stream);
    bool ok = true;
    // ReadWrite includes the WriteOnly bit, so both writing modes flush here. QFile buffers its
    // writes, and close() ignores errors from its own flush, so without this step a full disk
    // could go unnoticed.
    if (file->openMode() & QIODevice::WriteOnly)
        ok = file->flush();
    file->close();
    ok = ok && file->error() == QFileDevice::NoError;
    delete file;
    return ok ? 0 : -1;
}

int ZCALLBACK fileError(voidpf, voidpf stream) {
    return fileOf(stream)->error() == QFileDevice::NoError ? 0 : 1;
}

}  // namespace

void fillQFileFunctions(zlib_filefunc64_def* functions) {
    functions->zopen64_file = openFile;
    functions->zread_file = readFile;
    functions->zwrite_file = writeFile;
    functions->ztell64_file = tellFile;
    functions->zseek64_file = seekFile;
    functions->zclose_file = closeFile;
    functions->zerror_file = fileError;
    functions->opaque = nullptr;
}

}  // namespace os::store::zipio
