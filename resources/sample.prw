[Global]
JPEGQuality=90

[Font]
Name=DejaVu Sans
Size=36
Color=16777215

[Water]
Apply=1
Text=© Vantoria sample
Pos=8
Intensity=200
IndentX=20
IndentY=20

[Logo]
Apply=0

[Hidden]
Apply=1
Text=Vantoria sample, marked by make run

[EXIF]
Apply=1
Overwrite=1
Copyright=© Vantoria sample
UserComment=Marked by make run

