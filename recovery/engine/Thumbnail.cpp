// Thumbnails through the decoder that the front end installs: the engine links no image code.
#include "recovery/engine/Engine.h"

#include <atomic>

namespace {

std::atomic<TThumbnailDecoder> g_decoder{nullptr};

} // namespace

void Library_SetThumbnailDecoder(TThumbnailDecoder decoder) { g_decoder.store(decoder); }

namespace engine {

TEngineBitmap *makeThumbnail(const std::vector<uint8_t> &data, const std::string &format, int maxSide)
{
    const TThumbnailDecoder decode = g_decoder.load();
    if (!decode || data.empty())
        return nullptr;
    return decode(data.data(), data.size(), format.c_str(), maxSide);
}

} // namespace engine
