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

# SCCP: the message decoder with its address coding, and the user requests' unpackers
set(SP ${ROOT}/ss7/sccp)
set(CMF ${ROOT}/ss7/common)
add_executable(sccp_decode_fuzzer ${SP}/fuzz/sccp_decode_fuzz.cpp
  ${SP}/sp_db.cpp ${SP}/sp_mf.cpp ${SP}/sp_addr.cpp)
add_executable(sccp_request_fuzzer ${SP}/fuzz/sccp_request_fuzz.cpp
  ${SP}/sp_uipk.cpp ${SP}/sp_cm.cpp ${CMF}/cm_hl.cpp ${CMF}/cm_hl_base.cpp
  ${CMF}/cm_tmr.cpp ${CMF}/cm_tqbin.cpp)
# the checkpoint reader of the mate board's messages
add_executable(sccp_ckpt_fuzzer ${SP}/fuzz/sccp_ckpt_fuzz.cpp ${SP}/sp_chkpt.cpp ${SP}/sp_cm.cpp
  ${CMF}/cm_hl.cpp ${CMF}/cm_hl_base.cpp ${CMF}/cm_tmr.cpp ${CMF}/cm_tqbin.cpp)
foreach(f sccp_decode_fuzzer sccp_request_fuzzer sccp_ckpt_fuzzer)
  target_include_directories(${f} PRIVATE ${SP} ${ROOT}/ss7/common/include)
  target_link_libraries(${f} PRIVATE fuzz_rt)
endforeach()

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
