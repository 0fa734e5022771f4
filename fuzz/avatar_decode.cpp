// A chosen avatar picture's bytes, decoded as the profile editor does it, with the program's
// limits on file size and pixels; what decodes is cut to its square.
#include "account/views/AvatarPicture.h"

#include <QCoreApplication>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace parvane;
    static int argc = 1;
    static char name[] = "fuzz_avatar_decode";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv); // image plugins are found through it
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<QImage> image = AvatarPicture::thumbnail(bytes)) {
        if (std::max(image->width(), image->height()) > AvatarPicture::maxSide)
            std::abort();
        (void)AvatarPicture::square(*image);
    }
    return 0;
}
