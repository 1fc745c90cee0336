tnpconv32 "south area.sua" "29:12.345 N 99:44.568 W "
