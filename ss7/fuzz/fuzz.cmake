# The SS7 layers' fuzz targets (tests/fuzz includes this): each layer's code one library of its
# own, on the runtime library every target links.
# ISUP: the message decoder under every database, and the host requests' unpackers
set(ISUP ${ROOT}/ss7/isup)
add_library(fuzz_isup_codec STATIC ${ISUP}/codec/mf.cpp ${ISUP}/codec/mf_enc.cpp
  ${ISUP}/codec/mf_dec.cpp ${ISUP}/codec/mf_db.cpp ${ISUP}/dbload/si_dbplace.cpp
  ${ISUP}/dbload/si_dbimg.cpp)
target_include_directories(fuzz_isup_codec PUBLIC ${ISUP}/codec/include ${ISUP}/dbload)
target_link_libraries(fuzz_isup_codec PUBLIC fuzz_rt)
add_executable(isup_decode_fuzzer ${ISUP}/codec/fuzz/isup_decode_fuzz.cpp)
target_link_libraries(isup_decode_fuzzer PRIVATE fuzz_isup_codec)

add_executable(isup_sireq_fuzzer ${ISUP}/svc/fuzz/isup_sireq_fuzz.cpp
  ${ISUP}/svc/si_rec.cpp ${ISUP}/svc/si_rectab.cpp ${ISUP}/svc/si_body.cpp
  ${ISUP}/svc/si_bodytab.cpp ${ISUP}/svc/si_req.cpp ${ISUP}/svc/si_ind.cpp)
target_include_directories(isup_sireq_fuzzer PRIVATE ${ISUP}/svc/include ${ISUP}/codec/include)
target_link_libraries(isup_sireq_fuzzer PRIVATE fuzz_rt)

# MTP3: the message codec
set(MTP3 ${ROOT}/ss7/mtp/task/mtp3)
add_executable(sn_codec_fuzzer ${MTP3}/fuzz/sn_codec_fuzz.cpp ${MTP3}/sn_codec.cpp)
target_include_directories(sn_codec_fuzzer PRIVATE ${MTP3}/include ${ROOT}/ss7/mtp/cm/include
  ${ROOT}/ss7/common/include)
target_link_libraries(sn_codec_fuzzer PRIVATE fuzz_rt)

# the common library's hash lists and timer wheels, which SCCP, ISUP and MTP3 build on
add_library(fuzz_cmhl STATIC ${ROOT}/ss7/common/cm_hl.cpp ${ROOT}/ss7/common/cm_hl_base.cpp
  ${ROOT}/ss7/common/cm_tmr.cpp ${ROOT}/ss7/common/cm_tqbin.cpp)
target_link_libraries(fuzz_cmhl PUBLIC fuzz_rt)
target_include_directories(fuzz_cmhl PUBLIC ${ROOT}/ss7/common/include)

# SCCP: the message decoder with its address coding, and the user requests' unpackers
set(SP ${ROOT}/ss7/sccp)
add_executable(sccp_decode_fuzzer ${SP}/fuzz/sccp_decode_fuzz.cpp
  ${SP}/sp_db.cpp ${SP}/sp_mf.cpp ${SP}/sp_addr.cpp)
add_executable(sccp_request_fuzzer ${SP}/fuzz/sccp_request_fuzz.cpp
  ${SP}/sp_uipk.cpp ${SP}/sp_cm.cpp)
# the checkpoint reader of the mate board's messages
add_executable(sccp_ckpt_fuzzer ${SP}/fuzz/sccp_ckpt_fuzz.cpp ${SP}/sp_chkpt.cpp ${SP}/sp_cm.cpp)
foreach(f sccp_decode_fuzzer sccp_request_fuzzer sccp_ckpt_fuzzer)
  target_include_directories(${f} PRIVATE ${SP} ${ROOT}/ss7/common/include)
  target_link_libraries(${f} PRIVATE fuzz_rt)
endforeach()
target_link_libraries(sccp_request_fuzzer PRIVATE fuzz_cmhl)
target_link_libraries(sccp_ckpt_fuzzer PRIVATE fuzz_cmhl)

# TUP: host events and units through the activation function, before and after the general
# configuration
set(TUP ${ROOT}/ss7/tup)
add_executable(tup_actv_fuzzer ${TUP}/fuzz/tup_actv_fuzz.cpp ${TUP}/tup_frame.cpp ${TUP}/tup_fsm.cpp
  ${TUP}/tup_tmr.cpp ${TUP}/tup_lvd.cpp ${TUP}/tup_mdu.cpp ${TUP}/tup_sdu.cpp ${TUP}/tup_unit.cpp
  ${TUP}/tup_lls.cpp ${TUP}/tup_uls.cpp ${TUP}/tup_cir.cpp ${TUP}/tup_cirfsm.cpp ${TUP}/tup_callio.cpp
  ${TUP}/tup_cni.cpp ${TUP}/tup_cno.cpp ${TUP}/tup_msg.cpp ${TUP}/tup_grpmsg.cpp ${TUP}/tup_grp.cpp
  ${TUP}/tup_gxx.cpp ${TUP}/tup_gxi.cpp ${TUP}/tup_gxo.cpp ${TUP}/tup_gxr.cpp ${ROOT}/ss7/common/snt.cpp)
target_include_directories(tup_actv_fuzzer PRIVATE ${TUP} ${ROOT}/ss7/shared)
target_link_libraries(tup_actv_fuzzer PRIVATE fuzz_rt)

# SCTP: the layer manager's requests through the activation function and their unpackers,
# before and after a configuration
set(SB ${ROOT}/ss7/sigtran)
add_executable(sctp_lm_fuzzer ${SB}/fuzz/sb_lm_fuzz.cpp ${SB}/sb_img.cpp ${SB}/sb_ckm.cpp
  ${SB}/sg_rand.cpp ${SB}/sb_lmutil.cpp ${SB}/sb_lm.cpp ${SB}/sb_li.cpp ${SB}/sb_lind.cpp
  ${SB}/sb_mt.cpp ${SB}/sb_tmr.cpp ${SB}/sb_actv.cpp ${SB}/hi_adapt.cpp ${SB}/it_route.cpp
  ${SB}/sctu.cpp ${ROOT}/ss7/common/cm_lsb.cpp ${ROOT}/ss7/common/cm_imgpk.cpp
  ${ROOT}/ss7/common/cm_lib.cpp)
target_include_directories(sctp_lm_fuzzer PRIVATE ${SB} ${ROOT}/ss7/shared)
target_link_libraries(sctp_lm_fuzzer PRIVATE fuzz_rt)
# the set-up chunks' codec: packets split, chunks decoded, encoded and decoded again, INITs
# answered, COOKIE ECHOs judged
add_executable(sctp_chunk_fuzzer ${SB}/fuzz/sb_chunk_fuzz.cpp ${SB}/sb_chunk.cpp ${SB}/sb_ckm.cpp
  ${SB}/sg_rand.cpp ${SB}/sb_cookie.cpp ${SB}/sb_init.cpp ${SB}/sb_echo.cpp)
target_include_directories(sctp_chunk_fuzzer PRIVATE ${SB} ${ROOT}/ss7/shared)
target_link_libraries(sctp_chunk_fuzzer PRIVATE fuzz_rt)

# Each layer's host dispatch on the runtime and the stand-in board of the native tests: random
# frames from host channels on the layer's host port, checked for what is left behind (the
# harness is layer_host_fuzz.h). Each layer is its directory's sources, as the board builds it.
set(SS ${ROOT}/ss7/shared)
add_library(fuzz_board STATIC ${SS}/ss_rt_util.cpp ${SS}/ss_start.cpp ${SS}/ss_layer.cpp
  ${SS}/ss_dstq.cpp ${SS}/ss_post.cpp ${SS}/ss_flc.cpp ${SS}/ss_hm.cpp ${SS}/ss_mgt.cpp
  ${SS}/ss_svc.cpp ${SS}/test/ss_fakeio.cpp ${ROOT}/ss7/fuzz/layer_host_fuzz.cpp
  ${ROOT}/ss7/common/cm_lib.cpp ${ROOT}/ss7/common/cm_gen.cpp ${ROOT}/ss7/common/cm_ss7.cpp
  ${ROOT}/ss7/common/snt.cpp ${ROOT}/ss7/common/sht.cpp)
target_include_directories(fuzz_board PUBLIC ${SS} ${SS}/test ${ROOT}/ss7/fuzz
  ${ROOT}/board/messaging/qzshared/channels/include ${ROOT}/board/messaging/qzshared/logmsg/include
  ${ROOT}/board/messaging/qzshared/loadmsg/include)
target_link_libraries(fuzz_board PUBLIC fuzz_rt)

file(GLOB SCCP_LAYER CONFIGURE_DEPENDS ${SP}/sp_*.cpp)
list(REMOVE_ITEM SCCP_LAYER ${SP}/sp_uihost.cpp) # the host side of the user interface
add_executable(sccp_host_fuzzer ${SP}/fuzz/sccp_host_fuzz.cpp ${SCCP_LAYER})
target_include_directories(sccp_host_fuzzer PRIVATE ${SP})
target_link_libraries(sccp_host_fuzzer PRIVATE fuzz_board fuzz_cmhl)

file(GLOB ISUP_LAYER CONFIGURE_DEPENDS ${ISUP}/si_*.cpp)
add_executable(isup_host_fuzzer ${ISUP}/fuzz/isup_host_fuzz.cpp ${ISUP_LAYER}
  ${ISUP}/svc/si_rec.cpp ${ISUP}/svc/si_rectab.cpp ${ISUP}/svc/si_body.cpp
  ${ISUP}/svc/si_bodytab.cpp ${ISUP}/svc/si_req.cpp ${ISUP}/svc/si_ind.cpp)
target_include_directories(isup_host_fuzzer PRIVATE ${ISUP} ${ISUP}/svc/include)
target_link_libraries(isup_host_fuzzer PRIVATE fuzz_board fuzz_cmhl fuzz_isup_codec)

# MTP3 (one library for its target and MTP2's, which runs it above MTP2)
file(GLOB MTP3_LAYER CONFIGURE_DEPENDS ${MTP3}/sn_*.cpp)
list(REMOVE_ITEM MTP3_LAYER ${MTP3}/sn_kmem.cpp) # the kernel's memory: the targets count their own
add_library(fuzz_mtp3 STATIC ${MTP3_LAYER} ${ROOT}/ss7/mtp/cm/cm_mtp.cpp
  ${ROOT}/ss7/mtp/task/mtp2/sdt_pk.cpp ${MTP3}/fuzz/sn_fuzz_heap.cpp)
target_include_directories(fuzz_mtp3 PUBLIC ${MTP3}/include ${ROOT}/ss7/mtp/cm/include
  ${ROOT}/ss7/mtp/task/mtp2/include ${MTP3}/fuzz)
target_link_libraries(fuzz_mtp3 PUBLIC fuzz_board fuzz_cmhl)
add_executable(sn_host_fuzzer ${MTP3}/fuzz/sn_host_fuzz.cpp)
target_link_libraries(sn_host_fuzzer PRIVATE fuzz_mtp3)

# MTP2 with the module's start-up, over the level-1 glue, with MTP3 above it
set(MTP ${ROOT}/ss7/mtp/task)
add_executable(sd_host_fuzzer ${MTP}/mtp2/fuzz/sd_host_fuzz.cpp
  ${MTP}/mtp2/sd_frame.cpp ${MTP}/mtp2/sd_util.cpp ${MTP}/mtp2/sd_lsd.cpp ${MTP}/mtp2/sd_li.cpp
  ${MTP}/mtp2/sd_lsc.cpp ${MTP}/mtp2/sd_dp.cpp ${MTP}/mtp2/sd_su.cpp ${MTP}/mtp2/sd_txc.cpp
  ${MTP}/mtp2/sd_rc.cpp ${MTP}/mtp2/sd_mon.cpp ${MTP}/mtp2/sd_ui.cpp ${MTP}/mtp2/sd_l1off.cpp
  ${MTP}/mtp2/sd_mngmt.cpp ${MTP}/mtp1/se_cfg.cpp ${MTP}/mtp1/se_mac.cpp ${MTP}/mtp1/se_util.cpp
  ${MTP}/mtp_start.cpp)
target_include_directories(sd_host_fuzzer PRIVATE ${MTP}/include ${MTP}/mtp1/include ${MTP}/test
  ${ROOT}/board/line/tasks/mtp1 ${ROOT}/board/line/include)
target_link_libraries(sd_host_fuzzer PRIVATE fuzz_mtp3)
