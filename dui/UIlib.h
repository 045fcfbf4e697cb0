// Everything window code uses of the toolkit.
#pragma once

#include "dui/ui_base.h"
#include "dui/ui_button.h"
#include "dui/ui_container.h"
#include "dui/ui_control.h"
#include "dui/ui_dialog_builder.h"
#include "dui/ui_image.h"
#include "dui/ui_label.h"
#include "dui/ui_loop.h"
#include "dui/ui_paint_manager.h"
#include "dui/ui_progress.h"
#include "dui/ui_rich_edit.h"
#include "dui/ui_window.h"
