tnpconv32 TEXAS.sua "29:12.345 N 99:44.568 W "
