// The words every game may use. Each must have exactly one row in the table once every folder has
// registered its own (CheckCommandTable).
#include "engine/script/commands.h"

namespace lumeno {

namespace {

// CheckCommandTable compares the merged table against this list. A word here with no row is
// reported as missing, and a row for a word not listed here is reported as unknown. The "\\n",
// "\\i" and "\\k" entries are backslash-letter words, not control characters.
constexpr const char* kWords[] = {
    // Message window and text.
    "msg", "msg2", "msg3", "window", "window0_set", "ret", "ret_noskip", "key", "window_off", "window_on",
    "auto_ret_on", "auto_ret_off", "select_center_on", "select_center_off", "name_center_on", "name_center_off",
    "font_rim_on", "font_rim_off", "moji", "cls", "name_check", "def_indent", "def_kinsoku", "novel_on", "novel_off",
    // Layers.
    "bg", "bg1", "bg1_fi", "bg1_cf", "bg1_mi", "bg1_", "bg2", "bg2_fi", "bg3", "bg3_fi", "bg4_fi", "ev", "ev1",
    "ev1_fi", "ev1_cf", "ev1_", "exchg", "sp", "spl", "spr", "sp_loop", "sp_wait", "set_hsv", "set_rgb2", "set_rgb_ex1",
    "set_rgb_ex2", "set_rgb_ex3", "set_rgb4", "spx_", "sp4_", "sp1", "sp1_fi", "sp1_cf", "sp1_", "sp2", "sp2_fi",
    "sp2_cf", "sp2_", "sp3", "sp3_cf", "sp3_", "sp1_mode", "sp_fade", "sp_fade_out", "sp_fade_in", "sp_fo", "fade",
    "fade_out", "fade_in", "fo", "fo2", "fi", "fi2", "posi", "mask", "move_yposi", "move_xyposi", "move_xyset",
    "move_xyset2", "move_xywait", "set_all_fade", "set_fade", "set_alpha", "set_alpha2", "trans_sp4", "fade_sp4",
    "slide_left4", "slide_right4", "loop_change", "alpha", "alpha_wait", "back_load", "back_disp", "def_sp_left",
    "def_sp_center", "def_sp_right", "def_sp_left3", "def_sp_right3",
    // Screen effects.
    "mono", "mosaic", "scroll", "shake", "shake2", "shake3", "fade_all_out", "fade_all_in", "fade_all_white_out",
    "fade_all_white_in", "flash", "flash1", "flash2", "flash3", "zoom", "zoom2", "zoom_set", "zoom_wait", "rotate",
    "rotate_set", "rotate_wait", "effect", "ef2", "bg_effect_on", "bg_effect_off", "bg_effect", "blue_sky",
    "set_effect", "rain", "sin_cos", "sin_cos_start", "capture_start", "capture_end", "high_contrast",
    // Sound.
    "bgm", "bgm1", "bgm2", "bgm3", "bgm_stop", "bgm_fo", "bgm1_ex", "bgm2_ex", "bgm_loop_set", "se", "se1", "se2",
    "se3", "se_bgm1", "se_bgm2", "sex", "se_stop", "se_fo", "se_wait", "vo_wait", "bgm_wait", "vo", "vox", "pan", "vol",
    "vor", "vo2", "pan_wait", "set_pan", "calc_pan", "vo_sel",
    // Choices, saves, title and extras.
    "window_sel", "def_sel", "def_sel2", "def_selmes", "def_selmes2", "select", "select2", "select3", "load", "save",
    "flag_update", "flag_load", "set_read_mode", "def_cg", "kaisou_end", "menu", "map", "char_sel", "ending",
    "koukando_disp", "extra",
    // Movies and miscellany.
    "movie", "midi", "date_disp", "date_disp2", "get_d3d_mode",
    // The interpreter's own words.
    "minigame", "macro", "set_ff", "define", "random", "param_calc", "break", "goto", "change", "change_kaisou",
    "title", "wait", "sleep", "timer_wait", "timer_reset", "timer_get", "all_wait", "\\n", "\\i", "\\k",
};

}  // namespace

// The span views the static array, so it refers to the same entries in the same order for as long
// as the program runs.
std::span<const char* const> EngineCommandWords() { return kWords; }

}  // namespace lumeno
