// The application's resources as tables in code: the string table, the form
// of the view (dialog 101) and the icon. RegisterAppResources must run before
// the first message box (its caption is the application's title) and before
// the document template reads string 128; it may run before main and more
// than once.
#pragma once

#include "platform/types.h"
#include "platform/ui/resources.h"

#define IDP_OLE_INIT_FAILED 100u
#define IDD_PLOVANTE_FORM 101u
#define IDR_MAINFRAME 128u

// The form's controls. Lists and lamps are numbered as the form was first
// laid out, not in log order: the view binds them by the tables below.
#define IDC_LIST_SYSTEMLOG 1001
#define IDC_LIST_ERRORLOG 1002
#define IDC_LAMP_SETTING1 1003
#define IDC_LIST_SETTING1LOG 1004
#define IDC_LIST_MININGLOG 1006
#define IDC_LIST_SETTING2LOG 1007
#define IDC_LIST_SETTING3LOG 1009
#define IDC_LAMP_SETTING4 1010
#define IDC_LAMP_MINING 1011
#define IDC_LAMP_SETTING2 1012
#define IDC_LAMP_SETTING3 1014
#define IDC_LIST_SETTING4LOG 1015
#define IDC_LAMP_PRODUCTINFO 1016
#define IDC_LIST_PRODUCTINFOLOG 1017

// The texts the title, the start and end lines are made of.
#define PLOVANTE_PRODUCT_NAME "Plovante"
#define PLOVANTE_EDITION "x64Edition"
#define PLOVANTE_VERSION "2.16.00"
#define PLOVANTE_VERSION_DATE "2.16.00 - 2023/3/22"
// The build tag of the title is part of the title text itself.
#define PLOVANTE_BUILD_TAG "Debug"

void RegisterAppResources();
