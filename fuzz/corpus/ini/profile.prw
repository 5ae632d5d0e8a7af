[Global]
Logo=/tmp/logo.png
JPEGQuality=0x50

[Font]
Name=Arial Black
Size=12
Color=16777215

[Water]
Apply=1
Text=Müller
