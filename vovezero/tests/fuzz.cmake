# The fuzz target of the float fast path's chunk walk.
kvr_add_fuzz_targets(vovezero
    SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/../fuzz" DIR_VARIABLE VOVEZERO_DIR
    TARGETS float_wav_layout SEEDS float_wav_layout=float_wav
    RUNS 200000 MAX_TIME 120 TEST_TIMEOUT 240)
