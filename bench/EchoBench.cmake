# EchoBench compares our echo reduction with WebRTC's audio processing 0.3; only the benchmark
# links WebRTC (Debian libwebrtc-audio-processing-dev; speech from pocketsphinx-testdata).
pkg_check_modules(WEBRTC_AUDIO_PROCESSING REQUIRED IMPORTED_TARGET webrtc-audio-processing)
target_link_libraries(EchoBench PRIVATE PkgConfig::WEBRTC_AUDIO_PROCESSING)
