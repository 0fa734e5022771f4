# EchoBench compares our echo reduction with WebRTC's audio processing 0.3 and with plain
# speexdsp; only the benchmark links WebRTC (Debian libwebrtc-audio-processing-dev; speech from
# pocketsphinx-testdata) and uses speexdsp directly.
pkg_check_modules(WEBRTC_AUDIO_PROCESSING REQUIRED IMPORTED_TARGET webrtc-audio-processing)
target_link_libraries(EchoBench PRIVATE PkgConfig::WEBRTC_AUDIO_PROCESSING PkgConfig::SPEEXDSP)
