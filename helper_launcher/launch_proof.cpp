/*
 * Joins the build's word and the zero-padded day into one text and returns its MD5 digest in
 * lowercase.
 */
#include "helper_launcher/launch_proof.h"

#include "kx_build_settings.h"
#include "kx_common/other/other.h"

namespace oh = kx_common::other_helper;

std::wstring launch_proof(const std::tm& day) {
  // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 5 end the text in _2024_03_05.
  const std::string text = oh::string_format("%s_%04d_%02d_%02d", kx_build::kLaunchProofWord,
                                             day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  return oh::ansi_to_wide(oh::to_lower(oh::md5_hex(text.c_str()).c_str()));
}
